// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the country files radio amateurs share (cty.dat and its CSV
// form) into prefix records: one record per prefix that is not an exact
// call, with the entity's name, continent and zones, and the locator of its
// position; per-prefix overrides of zones, position and continent applied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One prefix record's fields as the country file gives them (unpadded).
struct CountryPrefix {
  std::string Prefix;
  std::string Country;  // code page 437, cut to 20 characters
  std::string CqZone;   // continent + "-" + two-digit CQ zone, "EU-14"
  std::string ItuZone;  // decimal, "27"
  std::string Locator;  // six-character Maidenhead locator
};

struct ImportSummary {
  int32_t entities = 0;
  int32_t prefixes = 0;                      // records made
  int32_t exactCalls = 0;                    // =CALL entries skipped
  int32_t tooLong = 0;                       // prefixes of more than five characters skipped
  std::vector<std::string> tooLongExamples;  // the first few of them
  int32_t searchRecords = 0;                 // records added for the editor's search (AddSearchRecords)
};

// Thrown for a country file that cannot be read; what() names the file and
// line.
struct CountryFileError {
  std::string message;
};

// text: the whole file. name: for messages. Prefixes come out in upper
// case (the editor's field finds only upper case), entity names in code
// page 437.
std::vector<CountryPrefix> ParseCtyDat(const std::string& text, const std::string& name, ImportSummary& summary);
std::vector<CountryPrefix> ParseCtyCsv(const std::string& text, const std::string& name, ImportSummary& summary);

// Either of the two, told apart by the content: an entity line of cty.dat
// has its fields between colons, a line of cty.csv between commas. A UTF-8
// byte-order mark at the start is passed over.
std::vector<CountryPrefix> ParseCountryFile(std::string_view text, const std::string& name, ImportSummary& summary);

// The same records as the prefix file holds them, 46 bytes each (see
// tools/record_image.h), without a CountryPrefix apiece: the way a list of
// a million prefixes is read.
std::string CountryFileRecords(std::string_view text, const std::string& name, ImportSummary& summary);

// The records the editor's search needs to find the calls of a one-letter
// prefix. The search walks only a call's own two-letter bucket, so K (in
// the other bucket) is never reached from KA1ABC; for each one-letter
// prefix X and letter L this adds XL where no prefix begins with XL, and
// where some do (KH6 in bucket KH) the longer texts that none begins with
// (KH0, KHA, ..., up to five characters), so that no call finds more
// records than before. Each added
// record takes the fields of its own longest prefix among the records.
// Appended after records, in order; returns how many were added.
int32_t AddSearchRecords(std::vector<CountryPrefix>& records);
// The same over the prefix file's records (CountryFileRecords).
int32_t AddSearchRecords(std::string& images);

// Text from outside (UTF-8; a byte that is no UTF-8 is taken as Latin-1) in
// code page 437, at most width characters: a letter the code page has
// becomes its code, another Latin letter its plain ASCII letter (ã → a),
// anything else '?'.
std::string Cp437Text(std::string_view utf8, size_t width = std::string::npos);

// A text for a message: control bytes shown as \xNN, so a NUL or an escape
// in a file neither cuts the message short nor reaches the terminal.
std::string Visible(std::string_view text);

// Six-character Maidenhead locator of a position in degrees, latitude north
// positive, longitude east positive.
std::string LocatorOf(double latitude, double eastLongitude);

}  // namespace tools
