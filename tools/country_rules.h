// The whole rule set of a country file (cty.dat or its CSV form), as a
// logger applies it to a call sign: every prefix and every exact call
// ("=CALL") with its overrides of zones, position, continent and time
// offset, and the look-up that picks the exact call or the longest prefix.
// The prefix list holds only part of this (no exact calls, no prefix longer
// than five characters); the shell look-up shows both side by side.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/country_reader.h"

namespace tools {

// A country file that cannot be read; message names the file and line.
struct CountryRulesError {
  std::string message;
};

struct CountryRules {
  std::string FileName;
  std::vector<CountryEntity> Entities;
  std::vector<CountryRule> Rules;
  std::unordered_map<std::string, size_t> Exact;     // call -> rule
  std::unordered_map<std::string, size_t> Prefixes;  // prefix -> rule
  size_t LongestPrefix = 0;
};

// Reads either format, told apart by the content. Throws
// CountryRulesError. A prefix or call given twice
// keeps its first rule, as a longest-match table can hold only one.
CountryRules ParseCountryRules(const std::string& text, const std::string& name);

enum class RuleKind {
  None,       // no rule covers the call
  Mobile,     // maritime or aeronautical mobile: no country
  ExactCall,  // the whole call (or the call without a portable suffix) is listed
  Prefix,     // the longest listed prefix of the call
};

struct CountryAnswer {
  RuleKind Kind = RuleKind::None;
  const CountryRule* Rule = nullptr;  // set for ExactCall and Prefix
  std::string Call;      // the call as looked up (upper case)
  std::string Searched;  // the text the rule was applied to ("PA" of "PA/DL1XYZ")
};

// Upper-cases the call; looks up the exact call, then the call without its
// portable suffixes (/P, /M, /QRP ...), then the longest prefix of the part
// that names the location ("PA" of PA/DL1XYZ and of DL1XYZ/PA; a single
// digit "/4" replaces the call area, K1ABC/4 is looked up as K4ABC).
CountryAnswer ResolveCall(const CountryRules& rules, const std::string& call);

// "exact call =K1ABC (cty.dat line 12)", "longest prefix KH6 of KH6XYZ
// (cty.dat line 7)", "longest prefix PA of PA, the location of PA/DL1XYZ (...)".
std::string DescribeRule(const CountryRules& rules, const CountryAnswer& answer);

}  // namespace tools
