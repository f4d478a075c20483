// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the country-file importer, both forms, on any bytes. Each
// parse either names the file and line of what it refuses or gives
// records that fit a prefix record: a prefix of 1 to 5 characters, a name
// of at most 20, "CC-NN" with a known continent, an ITU zone 1..99 and a
// six-character locator; the summary counts the records made. Read
// straight into the prefix file's bytes, the same text gives the bytes of
// those records, with the same records for the editor's search added.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/country_file.h"
#include "tools/record_image.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

bool InRange(char c, char first, char last) { return c >= first && c <= last; }

void CheckRecords(const std::vector<tools::CountryPrefix>& records, const tools::ImportSummary& s) {
  Require(s.prefixes == int32_t(records.size()));
  Require(s.entities > 0);
  for (const tools::CountryPrefix& r : records) {
    Require(!r.Prefix.empty() && r.Prefix.size() <= 5);
    Require(r.Country.size() <= 20);
    Require(r.CqZone.size() == 5 && r.CqZone[2] == '-');
    const std::string continent = r.CqZone.substr(0, 2);
    Require(continent == "AF" || continent == "AN" || continent == "AS" || continent == "EU" || continent == "NA" ||
            continent == "OC" || continent == "SA");
    Require(InRange(r.CqZone[3], '0', '9') && InRange(r.CqZone[4], '0', '9') && r.CqZone.substr(3) != "00");
    Require(!r.ItuZone.empty() && r.ItuZone.size() <= 2 && r.ItuZone[0] != '0');
    for (char c : r.ItuZone) Require(InRange(c, '0', '9'));
    const std::string& l = r.Locator;
    Require(l.size() == 6 && InRange(l[0], 'A', 'R') && InRange(l[1], 'A', 'R') && InRange(l[2], '0', '9') &&
            InRange(l[3], '0', '9') && InRange(l[4], 'A', 'X') && InRange(l[5], 'A', 'X'));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool csv : {false, true}) {
    tools::ImportSummary summary;
    try {
      const auto records =
          csv ? tools::ParseCtyCsv(text, "cty.csv", summary) : tools::ParseCtyDat(text, "cty.dat", summary);
      CheckRecords(records, summary);
    } catch (const tools::CountryFileError& e) {
      // "NAME:LINE: what"
      const std::string name = csv ? "cty.csv:" : "cty.dat:";
      Require(e.message.compare(0, name.size(), name) == 0);
      Require(e.message.size() > name.size() && InRange(e.message[name.size()], '0', '9'));
    }
  }
  // Both readings, told apart by the content.
  tools::ImportSummary one, other;
  std::vector<tools::CountryPrefix> records;
  std::string images;
  bool refused = false, refusedToo = false;
  try {
    records = tools::ParseCountryFile(text, "cty", one);
  } catch (const tools::CountryFileError&) {
    refused = true;
  }
  try {
    images = tools::CountryFileRecords(text, "cty", other);
  } catch (const tools::CountryFileError&) {
    refusedToo = true;
  }
  Require(refused == refusedToo);
  if (refused) return 0;
  Require(one.prefixes == other.prefixes && one.entities == other.entities && one.exactCalls == other.exactCalls);
  const int32_t added = tools::AddSearchRecords(records);
  Require(tools::AddSearchRecords(images) == added);
  std::string joined;
  for (const tools::CountryPrefix& r : records) joined += tools::RecordOf(r);
  Require(joined == images);
  return 0;
}
