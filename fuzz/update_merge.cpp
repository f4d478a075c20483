// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: update's merge of a prefix list with a newer country file.
// From the input: an older and a newer country file over a few prefixes
// and entities (prefixes moved, dropped, added, zones changed), the list
// imported from the older one, and the user's edits to it (a name, a zone
// or a locator changed, a record deleted, a record of the user's own).
// After update every field the user changed holds the user's value, and
// every record the user kept is still there (with --drop, only those the
// newer file still has, and the user's own).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "tools/prefix_tool.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  unsigned Next() { return size_ ? (--size_, *data_++) : 0u; }

 private:
  const uint8_t* data_;
  size_t size_;
};

constexpr const char* kPrefixes[] = {"PA", "PB", "K", "KH6", "DL", "DA", "F", "VE", "JA", "7J", "W", "N"};
constexpr const char* kEntities[] = {"Netherlands", "United States", "Germany", "France", "Japan"};
constexpr size_t kRecord = 46;
// Offset and width of the fields the user edits.
constexpr size_t kCountry = 5, kCountryWidth = 20, kCq = 25, kCqWidth = 5, kLocator = 40, kLocatorWidth = 6;

struct Item {
  size_t entity;
  int cq, itu;  // 0: the entity's own
};

// A country file of the items; entities without items are left out.
std::string CountryFile(const std::map<std::string, Item>& items, const int (&zones)[5][2]) {
  std::string text;
  for (size_t e = 0; e < 5; ++e) {
    std::string list;
    for (const auto& [prefix, item] : items) {
      if (item.entity != e) continue;
      list += (list.empty() ? "" : ",") + prefix;
      if (item.cq) list += "(" + std::to_string(item.cq) + ")";
      if (item.itu) list += "[" + std::to_string(item.itu) + "]";
    }
    if (list.empty()) continue;
    text += std::string(kEntities[e]) + ": " + std::to_string(zones[e][0]) + ": " + std::to_string(zones[e][1]) +
            ": EU: " + std::to_string(10 + 7 * int(e)) + ".5: " + std::to_string(-20 * int(e)) +
            ".25: -1.0: " + kPrefixes[e] + ":\n    " + list + ";\n";
  }
  return text;
}

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using Key = std::pair<std::string, int>;  // prefix field, occurrence

std::map<Key, std::string> ByKey(const std::string& bytes) {
  std::map<Key, std::string> out;
  std::map<std::string, int> seen;
  for (size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) {
    const std::string r = bytes.substr(at, kRecord);
    out[{r.substr(0, 5), seen[r.substr(0, 5)]++}] = r;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepPathsAcrossChdir(argc, argv);
  fuzzsupport::EnterScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::EnterScratch();
  Input in(data, size);
  int zonesOld[5][2], zonesNew[5][2];
  for (auto& z : zonesOld) z[0] = 1 + int(in.Next() % 40), z[1] = 1 + int(in.Next() % 90);
  std::map<std::string, Item> before, after;
  for (const char* prefix : kPrefixes) {
    const unsigned b = in.Next();
    if (b & 1)
      before[prefix] = {in.Next() % 5, b & 2 ? 1 + int(in.Next() % 40) : 0, b & 4 ? 1 + int(in.Next() % 90) : 0};
  }
  for (size_t e = 0; e < 5; ++e) {
    const unsigned b = in.Next();
    zonesNew[e][0] = b & 1 ? 1 + int(in.Next() % 40) : zonesOld[e][0];
    zonesNew[e][1] = b & 2 ? 1 + int(in.Next() % 90) : zonesOld[e][1];
  }
  for (const char* prefix : kPrefixes) {
    const unsigned b = in.Next();
    const auto it = before.find(prefix);
    if (it == before.end()) {
      if (b & 1) after[prefix] = {in.Next() % 5, 0, 0};  // new
      continue;
    }
    if (b & 2) continue;  // dropped
    Item item = it->second;
    if (b & 4) item.entity = in.Next() % 5;        // moved
    if (b & 8) item.cq = 1 + int(in.Next() % 40);  // zone changed
    if (b & 16) item.itu = b & 32 ? 0 : 1 + int(in.Next() % 90);
    after[prefix] = item;
  }
  const std::string oldText = CountryFile(before, zonesOld), newText = CountryFile(after, zonesNew);
  if (oldText.empty() || newText.empty()) return 0;
  fuzzsupport::PutFile("old.dat", oldText);
  fuzzsupport::PutFile("new.dat", newText);
  std::ostringstream out, err;
  Require(tools::RunImport({"old.dat", "--out", "meridan.prf", "--force"}, out, err) == 0);
  const std::string imported = ReadAll("meridan.prf");

  // The user's edits: what each kept record's edited fields must hold.
  std::string list;
  struct Edit {
    size_t offset, width;
    std::string value;
  };
  std::map<Key, std::vector<Edit>> edits;
  std::map<Key, bool> own;
  std::map<std::string, int> seen;
  for (size_t at = 0; at + kRecord <= imported.size(); at += kRecord) {
    std::string r = imported.substr(at, kRecord);
    const Key key{r.substr(0, 5), seen[r.substr(0, 5)]++};
    const unsigned b = in.Next();
    if ((b & 7) == 7) continue;  // deleted
    std::vector<Edit>& e = edits[key];
    if (b & 1) e.push_back({kCountry, kCountryWidth, Padded("Own " + std::to_string(b >> 3), kCountryWidth)});
    if (b & 2) e.push_back({kCq, kCqWidth, "EU-" + std::to_string(10 + (b >> 4) % 80)});
    if (b & 4) e.push_back({kLocator, kLocatorWidth, std::string("JO") + char('0' + (b >> 3) % 10) + "2AB"});
    // A value the field held already is no edit.
    std::erase_if(e, [&](const Edit& x) { return r.compare(x.offset, x.width, x.value) == 0; });
    for (const Edit& x : e) r.replace(x.offset, x.width, x.value);
    list += r;
  }
  if (in.Next() & 1) {
    const std::string mine = Padded("XX", 5) + Padded("Mine", kCountryWidth) + "EU-01" + " 1" + "        " + "JO00AA";
    list += mine;
    own[{mine.substr(0, 5), 0}] = true;
    edits[{mine.substr(0, 5), 0}] = {{kCountry, kCountryWidth, Padded("Mine", kCountryWidth)}};
  }
  fuzzsupport::PutFile("meridan.prf", list);
  const bool drop = in.Next() & 1;
  std::vector<std::string> args = {"new.dat", "meridan.prf"};
  if (drop) args.push_back("--drop");
  out.str("");
  err.str("");
  Require(tools::RunUpdate(args, out, err) == 0);
  const std::map<Key, std::string> result = ByKey(ReadAll("meridan.prf"));
  Require(ReadAll("meridan.prf").size() % kRecord == 0);
  for (const auto& [key, fields] : edits) {
    const auto it = result.find(key);
    if (it == result.end()) {
      // Only --drop takes a record away, and only one the newer file no
      // longer has; never the user's own.
      const std::string prefix = key.first.substr(0, key.first.find(' '));
      Require(drop && !own.count(key) && !after.count(prefix));
      continue;
    }
    for (const Edit& x : fields) Require(it->second.compare(x.offset, x.width, x.value) == 0);
  }
  return 0;
}
