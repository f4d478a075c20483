// SPDX-License-Identifier: GPL-3.0-or-later
// What mrdn-prefix lookup writes for each call, in text, tsv or json, and
// the counts its closing lines give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/country_rules.h"

namespace tools {

// A record the editor's search found.
struct FoundRecord {
  int32_t Number = 0;
  std::string Prefix, Country, CqZone, ItuZone, Locator;  // trimmed, UTF-8
};

struct SearchResult {
  std::vector<FoundRecord> Records;  // in the order the search lists them
  int Longest = -1;                  // the record with the longest prefix that leads the call
  int Stale = 0;                     // entries passed over: their record holds another prefix
};

enum class Format { Text, Tsv, Json };

// What the look-up writes and counts, call by call.
class Reporter {
 public:
  // rules: nullptr when the country file could not be read, for the
  // reason countryProblem gives (kept by reference).
  Reporter(Format format, const CountryRules* rules, bool dxcc, const std::string& countryProblem)
      : format_(format), rules_(rules), dxcc_(dxcc), countryProblem_(countryProblem) {}

  // search: nullptr when the call was not searched, for the reason given.
  // Returns whether the call resolved.
  bool Report(const std::string& call, const SearchResult* search, const std::string& searchProblem,
              std::string& line);

  // The closing lines: the text form's count of several calls, and with
  // summary the agreement.
  std::string Closing(bool summary) const;

 private:
  void Text(const std::string& call, const SearchResult* search, const std::string& searchProblem,
            const std::optional<CountryAnswer>& a, std::optional<bool> same, std::string& line) const;
  const std::string& Fields(const CountryRule& r, const CountryRule* also);
  void Tsv(const std::string& call, const FoundRecord* found, const std::optional<CountryAnswer>& a,
           std::optional<bool> same, std::string& line);
  void Json(const std::string& call, const FoundRecord* found, const std::optional<CountryAnswer>& a,
            std::optional<bool> same, std::string& line);

  Format format_;
  const CountryRules* rules_;
  bool dxcc_;
  const std::string& countryProblem_;
  int calls_ = 0, resolved_ = 0, compared_ = 0, agree_ = 0, sameEntity_ = 0;
  std::vector<std::string> fields_;  // by rule number, "" until asked for
};

}  // namespace tools
