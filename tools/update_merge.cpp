// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/update_merge.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/whole_file.h"
#include "platform/os/cp437.h"
#include "tools/country_file.h"
#include "tools/list_pair.h"
#include "tools/list_writer.h"
#include "tools/prefix_tool.h"
#include "tools/record_image.h"
#include "tools/tool_command.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

const char* const kUpdateSynopsis = "update COUNTRY-FILE [--drop] [--literal] [--wait] [PREFIX-FILE]";
const char* const kUpdateHelp =
    "Brings a prefix list (default meridan.prf) up to date with a newer country file\n"
    "without losing your own work. It compares three states: the list as it is, the\n"
    "country file as imported last time (kept beside the list as PREFIX-FILE.imported)\n"
    "and the new country file.\n"
    "  - prefixes the country file changed and you did not are updated in place;\n"
    "  - prefixes you edited keep your values field by field: a field only the\n"
    "    country file changed takes its new value, a field you changed keeps\n"
    "    yours; each is reported with what the country file now says;\n"
    "  - new prefixes are appended; prefixes you deleted stay deleted;\n"
    "  - prefixes the country file dropped are kept and listed (--drop removes them);\n"
    "  - Azimuth and Distance stay where the Locator is unchanged and are blanked\n"
    "    where it changed (run the editor's distance pass again).\n"
    "Your own corrections in PREFIX-FILE.own are laid over the country file again.\n"
    "The old list is kept as PREFIX-FILE.bak and the search file is built again.\n"
    "Without a PREFIX-FILE.imported every record that differs from the country file\n"
    "counts as your edit.\n"
    "  --drop      remove the prefixes the country file no longer has\n"
    "  --literal   the country file's own prefixes only (see import)\n"
    "  --wait      wait while the prefix-list editor has the list open (default: refuse)\n";

// Numbers by 64-bit key in one open-addressed table: the three states of a
// list of a million prefixes are keyed without a heap node a record.
class KeyTable {
 public:
  explicit KeyTable(size_t count) {
    size_t n = 16;
    while (n < count * 2) n *= 2;
    slots_.resize(n);
  }
  // The number under key, or nullptr.
  const uint32_t* Find(uint64_t key) const {
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  // The number under key, 0 when it was not there.
  uint32_t& At(uint64_t key) {
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = {key, 0, true};
        return s.value;
      }
      if (s.key == key) return s.value;
    }
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t value = 0;
    bool used = false;
  };
  size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1); }
  std::vector<Slot> slots_;
};

// A record's prefix and how many records before it have the same one: the
// key under which the three states are compared, the five bytes of the
// prefix field and the count in one number.
using Key = uint64_t;
Key KeyOf(std::string_view record, KeyTable& seen) {
  uint64_t prefix = 0;
  for (const char c : prefixdb::FieldIn(record, prefixdb::kPrefixField))
    prefix = prefix << 8 | static_cast<unsigned char>(c);
  return prefix | uint64_t(seen.At(prefix)++) << 40;
}
KeyTable KeysOf(const RecordView& records) {
  KeyTable keys(records.size());
  KeyTable seen(records.size());
  for (size_t i = 0; i < records.size(); ++i) keys.At(KeyOf(records[i], seen)) = uint32_t(i);
  return keys;
}

// Equal in what the country file gives (all but Azimuth and Distance).
bool SameImported(std::string_view a, std::string_view b) {
  return a.compare(0, kComputed, b, 0, kComputed) == 0 &&
         a.substr(kComputed + kComputedWidth) == b.substr(kComputed + kComputedWidth);
}

std::string Differences(std::string_view yours, std::string_view theirs) {
  std::string d;
  for (const RecordField& f : kFields) {
    if (Computed(f)) continue;
    const std::string a = FieldOf(yours, f), b = FieldOf(theirs, f);
    if (a == b) continue;
    d += (d.empty() ? "" : "; ") + std::string(f.Name) + " \"" + platform::Cp437ToUtf8(Unpadded(a, !f.Right)) +
         "\" (country file: \"" + platform::Cp437ToUtf8(Unpadded(b, !f.Right)) + "\")";
  }
  return Visible(d);
}

std::string Trimmed(std::string_view image) {
  return Visible(Unpadded(FieldOf(image, prefixdb::kPrefixField), true));
}

// A record the user edited since the import, which the country file has
// changed too: field by field, a field only the user changed keeps the
// user's value, a field only the country file changed takes the new one,
// and a field both changed keeps the user's and is reported.
void MergeEdited(std::string_view cur, std::string_view was, std::string_view now, UpdateResult& r) {
  std::string next(cur), taken;
  for (const RecordField& field : kFields) {
    if (&field == &prefixdb::kPrefixField || Computed(field)) continue;
    const std::string mine = FieldOf(cur, field), before = FieldOf(was, field), theirs = FieldOf(now, field);
    if (mine != before || theirs == before) continue;
    next.replace(size_t(field.Offset), size_t(field.Width), theirs);
    taken += (taken.empty() ? "" : "; ") + std::string(field.Name) + " \"" +
             platform::Cp437ToUtf8(Unpadded(theirs, !field.Right)) + "\"";
  }
  // A moved locator leaves the distance pass's figures behind.
  if (FieldOf(next, prefixdb::kLocatorField) != FieldOf(cur, prefixdb::kLocatorField))
    next.replace(kComputed, kComputedWidth, kComputedWidth, ' ');
  if (SameImported(next, now)) {
    ++r.updated;  // the user's edits were the country file's own
  } else {
    ++r.edited;
    std::string report = "kept your edit of " + Trimmed(cur) + ": " + Differences(next, now);
    if (!taken.empty()) report += "; taken from the country file: " + Visible(taken);
    r.editReports.push_back(report);
  }
  r.bytes += next;
}

}  // namespace

UpdateResult MergeUpdate(std::string_view currentBytes, std::string_view baseBytes, bool haveBase,
                         std::string_view freshBytes, bool drop) {
  UpdateResult r;
  const RecordView current(currentBytes), base(baseBytes), fresh(freshBytes);
  const KeyTable baseKeys = KeysOf(base), freshKeys = KeysOf(fresh), currentKeys = KeysOf(current);
  // Room for every record there could be: pages never written take no memory.
  r.bytes.reserve((current.size() + fresh.size()) * kRecord);
  KeyTable seen(current.size());
  for (size_t i = 0; i < current.size(); ++i) {
    const std::string_view cur = current[i];
    const Key key = KeyOf(cur, seen);
    const uint32_t *b = baseKeys.Find(key), *f = freshKeys.Find(key);
    const std::optional<std::string_view> was = b ? std::optional(base[*b]) : std::nullopt;
    if (!f) {
      // Not in the country file: dropped by it, or a record of the user's own.
      if (!haveBase || was) {
        r.dropped.push_back(Trimmed(cur));
        if (drop) continue;
        r.keptDropped += was ? *was : cur;
      }
      r.bytes += cur;
      continue;
    }
    const std::string_view now = fresh[*f];
    const bool yours = was ? !SameImported(cur, *was) : !SameImported(cur, now);
    if (SameImported(cur, now)) {
      ++r.unchanged;
      r.bytes += cur;
    } else if (yours && was) {
      MergeEdited(cur, *was, now, r);
    } else if (yours) {
      ++r.edited;
      r.editReports.push_back("kept your edit of " + Trimmed(cur) + ": " + Differences(cur, now));
      r.bytes += cur;
    } else {
      ++r.updated;
      std::string next(now);
      if (FieldOf(cur, prefixdb::kLocatorField) == FieldOf(now, prefixdb::kLocatorField))
        next.replace(kComputed, kComputedWidth, cur.substr(kComputed, kComputedWidth));
      r.bytes += next;
    }
  }
  KeyTable freshSeen(fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    const std::string_view now = fresh[i];
    const Key key = KeyOf(now, freshSeen);
    if (currentKeys.Find(key)) continue;
    if (haveBase && baseKeys.Find(key)) {
      ++r.stayDeleted;  // the user deleted it since the last import
      continue;
    }
    ++r.added;
    r.bytes += now;
  }
  return r;
}

int RunUpdate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("update", args, {{"drop", false, 'd'}, {"literal", false, 'l'}, {"wait", false, 'w'}}, 1,
                           2, kUpdateSynopsis, kUpdateHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string input = p.operands[0];
  const std::string prefixFile = p.operands.size() > 1 ? p.operands[1] : kDefaultPrefixFile;
  if (prefixFile == "-")
    return Usage(err, "update changes a prefix file in place, not standard input", kUpdateSynopsis);
  ListWriter writer;
  if (!writer.Hold(prefixFile, p.Has('w'), err)) return 1;
  if (std::string kind = dos::NonFileKind(prefixFile); !kind.empty()) {
    Error(err) << Visible(prefixFile) << " is " << kind << ", not a prefix file\n";
    return 1;
  }
  if (!IsFile(prefixFile)) {
    Error(err) << Visible(prefixFile) << ": no such prefix file (import builds a new one)\n";
    return 1;
  }
  std::string freshBytes;
  ImportSummary summary;
  if (!ReadCountryFile(input, freshBytes, summary, err)) {
    Error(err) << Visible(prefixFile) << " is left as it was\n";
    return 1;
  }
  if (!ApplyOwnCorrections(prefixFile, freshBytes, out, err)) {
    Error(err) << Visible(prefixFile) << " is left as it was\n";
    return 1;
  }
  if (!p.Has('l')) summary.searchRecords = AddSearchRecords(freshBytes);
  std::string currentBytes;
  if (!ReadInput(prefixFile, kPrefixFileLimits, currentBytes, err)) return 1;
  if (!PairTargetsAllowed(prefixFile, err)) return 1;
  const std::string state = ImportedStateOf(prefixFile);
  PairState pair;
  const PairStatus status = ReadPairState(prefixFile, currentBytes, pair, out, err);
  if (status == PairStatus::Refused) return 1;
  const bool haveBase = pair.have;
  if (status == PairStatus::Damaged) {
    Error(err) << Visible(state) << " is damaged; every record that differs from the country file counts as "
               << "your edit\n";
  } else if (status == PairStatus::Missing && !IsFile(state)) {
    out << "no " << Visible(state) << " from an earlier import: every record that differs from the country "
        << "file counts as your edit\n";
  }
  UpdateResult r = MergeUpdate(currentBytes, pair.Records(), haveBase, freshBytes, p.Has('d'));
  // The state to compare with next time: the country file's records and
  // what was imported of the dropped ones the list keeps.
  freshBytes += r.keptDropped;
  if (!ReplacePair(prefixFile, r.bytes, freshBytes, pair, err)) return 1;
  for (const std::string& line : r.editReports) out << line << "\n";
  if (!r.dropped.empty()) {
    out << (p.Has('d') ? "removed, no longer in the country file:"
                       : "no longer in the country file, kept (--drop removes them):");
    for (const std::string& d : r.dropped) out << " " << d;
    out << "\n";
  }
  out << Visible(prefixFile) << ": " << r.updated << " updated, " << r.edited << " with your edits kept, " << r.added
      << " added, " << r.dropped.size() << (p.Has('d') ? " removed" : " dropped by the country file") << ", "
      << r.unchanged << " unchanged";
  if (r.stayDeleted) out << ", " << r.stayDeleted << " you deleted left out";
  out << "\n";
  return MendSearchFile(prefixFile, out, err);
}

}  // namespace tools
