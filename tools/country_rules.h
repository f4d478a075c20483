// SPDX-License-Identifier: GPL-3.0-or-later
// The whole rule set of a country file (cty.dat or its CSV form), as a
// logger applies it to a call sign: every prefix and every exact call
// ("=CALL") with its overrides of zones, position, continent and time
// offset, and the look-up that picks the exact call or the longest prefix.
// The prefix list holds only part of this (no exact calls, no prefix longer
// than five characters); the shell look-up shows both side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/country_reader.h"

namespace tools {

// A country file that cannot be read; message names the file and line.
struct CountryRulesError {
  std::string message;
};

// Texts to rule numbers in one open-addressed table, the texts in one
// block: a whole log's look-ups probe it several times a call, and each
// probe touches one slot and its text.
class RuleIndex {
 public:
  // Keeps the first rule of a text given twice; false for the second.
  bool Add(std::string_view text, size_t rule);
  // Room for count texts without growing.
  void Reserve(size_t count);
  // The rule of text, or npos. hash: Hash(text), when the caller has it.
  size_t Find(std::string_view text) const { return Find(text, Hash(text)); }
  size_t Find(std::string_view text, uint64_t hash) const;
  size_t Size() const { return count_; }
  // FNV-1a, so that the hashes of all leading parts of a call come from
  // one pass over it: Extend(Extend(kSeed, 'P'), 'A') == Hash("PA").
  static constexpr uint64_t kSeed = 14695981039346656037ull;
  static uint64_t Extend(uint64_t hash, char c) { return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull; }
  static uint64_t Hash(std::string_view text) {
    uint64_t h = kSeed;
    for (char c : text) h = Extend(h, c);
    return h;
  }
  static constexpr size_t npos = size_t(-1);

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t offset = 0, length = 0;
    size_t rule = npos;
  };
  void Grow(size_t size);
  std::vector<Slot> slots_;
  std::string texts_;
  size_t count_ = 0;
};

struct CountryRules {
  std::string FileName;
  std::string OwnFileName;  // the user's own corrections, "" for none
  std::vector<CountryEntity> Entities;
  std::vector<CountryRule> Rules;  // every item in the file's order
  RuleIndex Exact;                 // call -> rule
  RuleIndex Prefixes;              // prefix -> rule
  // By rule number: for an indexed rule, the first rule of the same text
  // under another entity (npos for none): the key is ambiguous.
  std::vector<size_t> AlsoListed;
  size_t LongestPrefix = 0;
};

// The user's own exact calls and prefixes, in either format, laid over
// the country file's: each key they give is theirs, the file's rule for it
// no longer counted (neither as a rule nor as an ambiguity). Throws
// CountryRulesError.
void AddOwnCorrections(CountryRules& rules, const std::string& text, const std::string& name);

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
  std::string Call;                   // the call as looked up (upper case)
  std::string Searched;               // the text the rule was applied to ("PA" of "PA/DL1XYZ")
  std::string Note;                   // a special rule that decided, "" for none
  const CountryRule* Also = nullptr;  // the same key under another entity
  bool Series = false;                // Rule is of the series around Searched, not a prefix of it
};

// Upper-cases the call and applies, in turn: an exact call on the whole
// call; /MM or /AM after the call gives no country; parts that say how
// the station works are dropped (/P /M /A /B /R /QRP /QRPP /LH, and any
// other word of one or three and more letters that is no listed prefix),
// and an exact call is tried on what is left; "/digit" moves the call to
// that area (K1ABC/4 as K4ABC), a US possession's call (KH0-KH9, KL7,
// KP1-KP5, and their A/N/W forms) to the United States, and where the
// moved call has no listed prefix it stays in the entity whose series
// lie on both sides of its own (JD1BNN/3: JD between JA and JE, Japan),
// or else the home call's entity stands; of two
// parts the location is the one that is a listed prefix (the shorter when
// both are, or else the shorter); then the longest listed prefix of it,
// KG4 only for KG4 and two letters (Guantanamo Bay). dxcc: a WAE-only
// entity's keys give way to its DXCC entity's (IT9 to I).
CountryAnswer ResolveCall(const CountryRules& rules, const std::string& call, bool dxcc = false);

// "exact call =K1ABC (cty.dat line 12)", "longest prefix KH6 of KH6XYZ
// (cty.dat line 7)", "longest prefix PA of PA, the location of PA/DL1XYZ (...)".
std::string DescribeRule(const CountryRules& rules, const CountryAnswer& answer);

}  // namespace tools
