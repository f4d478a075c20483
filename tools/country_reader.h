// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of the country files radio amateurs share, in either of
// their two forms (cty.dat and cty.csv): entities with their fields and
// the items of their lists with the overrides applied, each with the line
// it stands on. The import (country_file.h) makes prefix records of what it
// reads, the look-up (country_rules.h) rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct CountryEntity {
  std::string Name;
  std::string MainPrefix;  // as the file gives it, "*" of a WAE-only entity removed
  bool WaeOnly = false;
  int Dxcc = 0;  // the DXCC entity number cty.csv gives; 0 where the file gives none
  int CqZone = 0, ItuZone = 0;
  std::string Continent;
  double Latitude = 0, EastLongitude = 0, UtcOffset = 0;
};

// One item of an entity's list with its overrides applied.
struct CountryRule {
  std::string Text;  // prefix or exact call, without "=" and overrides
  bool Exact = false;
  std::string Item;  // the item as written, "=K1ABC(4)", "KH6(31)[61]"
  int Line = 0;      // line of the file it is on
  bool Own = false;  // from the user's own corrections, not the country file
  size_t Entity = 0;
  int CqZone = 0, ItuZone = 0;
  std::string Continent;
  double Latitude = 0, EastLongitude = 0, UtcOffset = 0;
};

// How much of the file a reader asks for; the two differ where one keeps
// less and refuses what it could not store.
enum class CountryReading {
  // For prefix records, whose fields end on a screen: a control byte in a
  // name, a prefix or a number is refused; exact calls are counted but
  // not read (Exact and Item only); UTC offsets are not read; a prefix
  // list's items take the line its ';' is on.
  Records,
  // For the rules: every item read with all its overrides, each with its
  // own line; a first line of neither form is refused at once.
  Rules,
};

enum class CountryForm { ByContent, Dat, Csv };

struct CountryText {
  std::vector<CountryEntity> Entities;
  std::vector<CountryRule> Items;  // in the file's order
};

// A file that cannot be read: "name:line: what", control bytes as written.
struct CountryReadError {
  std::string message;
};

// text: the whole file; a UTF-8 byte-order mark at the start is passed over
// when the form is told by the content (an entity line of cty.dat has its
// fields between colons, a line of cty.csv between commas). Throws
// CountryReadError.
CountryText ReadCountryText(std::string_view text, const std::string& name, CountryReading reading,
                            CountryForm form = CountryForm::ByContent);

// The same reading with each item handed to sink as it is read, with its
// entity, instead of being kept: a file of a million prefixes is read in
// the memory of what the sink keeps. Returns the entities.
using CountryItemSink = void (*)(const CountryRule& item, const CountryEntity& entity, void* context);
std::vector<CountryEntity> ReadCountryItems(std::string_view text, const std::string& name, CountryReading reading,
                                            CountryForm form, CountryItemSink sink, void* context);

// The small text helpers of the formats, for the look-up's calls as well.
std::string TrimSpace(const std::string& s);
std::vector<std::string> SplitAt(const std::string& s, char sep);
std::string UpperCase(std::string s);

}  // namespace tools
