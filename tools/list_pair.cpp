// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/list_pair.h"

#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <sstream>

#include "platform/whole_file.h"
#include "tools/country_file.h"
#include "tools/prefix_tool.h"
#include "tools/record_image.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr size_t kStampLength = 70;  // "pair list=<16> was=<16> base=<16>\n"
const std::string kNoHash(16, '-');

std::string HashOf(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) hex[size_t(i)] = digits[h & 15];
  return hex;
}

struct Stamp {
  std::string list, was, base;  // 16 hex digits, or kNoHash
};

std::string StampLine(const Stamp& s) { return "pair list=" + s.list + " was=" + s.was + " base=" + s.base + "\n"; }

// A state file's records and stamp; false when it is neither a stamped
// state nor one of whole records from before stamps.
bool SplitState(const std::string& bytes, std::string& records, Stamp& stamp, bool& stamped) {
  stamped = false;
  if (bytes.size() % kRecord == 0) {
    records = bytes;
    return true;
  }
  if (bytes.size() < kStampLength || (bytes.size() - kStampLength) % kRecord != 0) return false;
  const std::string line = bytes.substr(bytes.size() - kStampLength);
  auto field = [&](size_t at, const char* name, std::string& value) {
    const std::string key = name;
    if (line.compare(at, key.size(), key) != 0) return false;
    value = line.substr(at + key.size(), 16);
    return value.find_first_not_of(value == kNoHash ? "-" : "0123456789abcdef") == std::string::npos;
  };
  if (line.compare(0, 5, "pair ") != 0 || line.back() != '\n' || !field(5, "list=", stamp.list) ||
      !field(26, " was=", stamp.was) || !field(47, " base=", stamp.base))
    return false;
  records = bytes.substr(0, bytes.size() - kStampLength);
  stamped = true;
  return true;
}

std::string StateBackupOf(const std::string& prefixFile) { return ImportedStateOf(prefixFile) + ".bak"; }

}  // namespace

std::string ImportedStateOf(const std::string& prefixFile) { return prefixFile + ".imported"; }

PairStatus ReadPairState(const std::string& prefixFile, const std::string& listBytes, PairState& pair,
                         std::ostream& out, std::ostream& err) {
  const std::string state = ImportedStateOf(prefixFile), backup = StateBackupOf(prefixFile);
  if (!IsFile(state)) return PairStatus::Missing;
  std::string bytes, records;
  Stamp stamp;
  bool stamped = false;
  std::ostringstream quiet;
  if (!ReadInput(state, kPrefixFileLimits, bytes, quiet) || !SplitState(bytes, records, stamp, stamped))
    return PairStatus::Damaged;
  const std::string now = HashOf(listBytes);
  if (!stamped || now == stamp.list || now != stamp.was) {
    pair = {true, records, true, bytes};
    return PairStatus::Found;
  }
  // The list is still the one the last import or update replaced.
  out << Visible(prefixFile) << " is as it was before an import or update that was cut short; "
      << Visible(state) << " is that run's, not this list's\n";
  if (stamp.base == kNoHash) {
    out << "the list had no imported state before it: every record that differs from the country file counts "
        << "as your edit\n";
    return PairStatus::Missing;
  }
  std::string old, oldRecords;
  Stamp oldStamp;
  if (!IsFile(backup) || !ReadInput(backup, kPrefixFileLimits, old, quiet) || HashOf(old) != stamp.base ||
      !SplitState(old, oldRecords, oldStamp, stamped)) {
    Error(err) << "the imported state of that list, " << Visible(backup)
               << ", is missing or not the one replaced; nothing is changed (import --force starts afresh)\n";
    return PairStatus::Refused;
  }
  out << "the list's own imported state is taken from " << Visible(backup) << "\n";
  pair = {true, oldRecords, true, old};
  return PairStatus::Found;
}

bool PairTargetsAllowed(const std::string& prefixFile, std::ostream& err) {
  for (const std::string& name : {prefixFile, prefixFile + ".bak", ImportedStateOf(prefixFile),
                                  StateBackupOf(prefixFile)}) {
    if (std::string kind = dos::NonFileKind(name); !kind.empty()) {
      Error(err) << Visible(name) << " is " << kind << ", not a file; " << Visible(prefixFile)
                 << " and its imported state are left as they are\n";
      return false;
    }
  }
  return true;
}

bool ReplacePair(const std::string& prefixFile, const std::string& listBytes, const std::string& records,
                 const PairState& pair, std::ostream& err) {
  if (!PairTargetsAllowed(prefixFile, err)) return false;
  std::string old;
  const bool hadList = IsFile(prefixFile);
  if (hadList && !ReadInput(prefixFile, kPrefixFileLimits, old, err)) return false;
  const Stamp stamp{HashOf(listBytes), hadList ? HashOf(old) : kNoHash, pair.haveFile ? HashOf(pair.file) : kNoHash};
  const std::string state = ImportedStateOf(prefixFile);
  std::string oldState;
  const bool hadState = IsFile(state);
  if (hadState && !ReadInput(state, kPrefixFileLimits, oldState, err)) return false;
  std::string failed;
  if (hadList) failed = dos::ReplaceWholeFile(prefixFile + ".bak", old);
  if (failed.empty() && pair.haveFile) failed = dos::ReplaceWholeFile(StateBackupOf(prefixFile), pair.file);
  if (failed.empty()) failed = dos::ReplaceWholeFile(state, records + StampLine(stamp));
  if (failed.empty()) {
    failed = dos::ReplaceWholeFile(prefixFile, listBytes);
    // A list that could not be replaced keeps the state it had.
    if (!failed.empty() && hadState) dos::ReplaceWholeFile(state, oldState);
    if (!failed.empty() && !hadState) ::unlink(state.c_str());
  }
  if (failed.empty()) return true;
  Error(err) << Visible(failed) << "\n";
  return false;
}

}  // namespace tools
