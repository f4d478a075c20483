// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/country_rules.h"

#include <algorithm>
#include <cctype>

namespace tools {

namespace {

// The leading parts hashed in one pass; a longer one (no country file
// has one) is hashed on its own.
constexpr size_t kLongestHashed = 32;

bool AllLetters(const std::string& s) {
  for (char c : s)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A part that says how the station works, never where.
bool OperatingSuffix(const std::string& s) {
  return s == "P" || s == "M" || s == "A" || s == "B" || s == "R" || s == "QRP" || s == "QRPP" || s == "LH";
}

bool Mobile(const std::string& s) { return s == "MM" || s == "AM"; }

// KH0-KH9, KL7, KP1-KP5 and their A/N/W forms: the US possessions, whose
// calls with a call-area digit are stations in the United States.
bool UsPossession(const std::string& call) {
  if (call.size() < 3) return false;
  const char a = call[0], b = call[1], d = call[2];
  if (a != 'K' && a != 'A' && a != 'N' && a != 'W') return false;
  if (b == 'H') return IsDigit(d);
  if (b == 'L') return d == '7';
  if (b == 'P') return a != 'A' && d >= '1' && d <= '5';
  return false;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "/" : "") + parts[i];
  return s;
}

// The look-up of one call, with what it needs to say why.
class Resolver {
 public:
  Resolver(const CountryRules& rules, bool dxcc) : rules_(rules), dxcc_(dxcc) {}

  // The rule of a listed text, the DXCC entity's where asked for.
  size_t Listed(const RuleIndex& index, std::string_view text, uint64_t hash) const {
    size_t rule = index.Find(text, hash);
    if (rule == RuleIndex::npos || !dxcc_ || !Wae(rule)) return rule;
    rule = rules_.AlsoListed[rule];
    return rule != RuleIndex::npos && !Wae(rule) ? rule : RuleIndex::npos;
  }
  size_t Exact(const std::string& call) const { return Listed(rules_.Exact, call, RuleIndex::Hash(call)); }

  // The longest listed prefix of text; skipped says which one was passed
  // over by the Guantanamo rule or for its WAE entity.
  size_t Longest(const std::string& text, std::string* note = nullptr) const {
    uint64_t hashes[kLongestHashed + 1];
    const size_t longest = std::min(text.size(), rules_.LongestPrefix);
    hashes[0] = RuleIndex::kSeed;
    for (size_t n = 1; n <= std::min(longest, kLongestHashed); ++n)
      hashes[n] = RuleIndex::Extend(hashes[n - 1], text[n - 1]);
    for (size_t n = longest; n > 0; --n) {
      const std::string_view part = std::string_view(text).substr(0, n);
      const uint64_t h = n <= kLongestHashed ? hashes[n] : RuleIndex::Hash(part);
      const size_t rule = Listed(rules_.Prefixes, part, h);
      if (rule == RuleIndex::npos) {
        if (note && dxcc_ && rules_.Prefixes.Find(part, h) != RuleIndex::npos)
          *note = "the WAE entity of " + std::string(part) + " counts as its DXCC entity";
        continue;
      }
      // Guantanamo Bay's calls are KG4 and two letters; KG4 with one or
      // three letters is a station in the United States.
      if (part == "KG4" && !(text.size() == 5 && AllLetters(text.substr(3)))) {
        if (note) *note = "KG4 is Guantanamo Bay only with two letters after it";
        continue;
      }
      return rule;
    }
    return RuleIndex::npos;
  }

  bool ListedPrefix(const std::string& s) const {
    return Listed(rules_.Prefixes, s, RuleIndex::Hash(s)) != RuleIndex::npos;
  }

  // Calls are given out in series of two letters, each country's in one
  // block (JA-JS Japan), and a file lists the series in use. A series it
  // does not list (JD) between two listed ones of one entity (JA, JE)
  // lies in that entity's block: the rule of the one below, and in below
  // and above the two series. npos when the two differ or one is missing.
  size_t Series(const std::string& call, std::string& below, std::string& above) const {
    auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (call.size() < 2 || !letter(call[0]) || !letter(call[1])) return RuleIndex::npos;
    auto listed = [&](char second, std::string& series) {
      series = {call[0], second};
      return Listed(rules_.Prefixes, series, RuleIndex::Hash(series));
    };
    size_t low = RuleIndex::npos, high = RuleIndex::npos;
    for (char c = char(call[1] - 1); c >= 'A' && low == RuleIndex::npos; --c) low = listed(c, below);
    for (char c = char(call[1] + 1); c <= 'Z' && high == RuleIndex::npos; ++c) high = listed(c, above);
    if (low == RuleIndex::npos || high == RuleIndex::npos) return RuleIndex::npos;
    return rules_.Rules[low].Entity == rules_.Rules[high].Entity ? low : RuleIndex::npos;
  }

 private:
  bool Wae(size_t rule) const { return rules_.Entities[rules_.Rules[rule].Entity].WaeOnly; }
  const CountryRules& rules_;
  bool dxcc_;
};

}  // namespace

bool RuleIndex::Add(std::string_view text, size_t rule) {
  if ((count_ + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 64 : slots_.size() * 2);
  const uint64_t h = Hash(text);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.rule == npos) {
      s.hash = h;
      s.offset = uint32_t(texts_.size());
      s.length = uint32_t(text.size());
      s.rule = rule;
      texts_.append(text);
      ++count_;
      return true;
    }
    if (s.hash == h && std::string_view(texts_).substr(s.offset, s.length) == text) return false;
  }
}

size_t RuleIndex::Find(std::string_view text, uint64_t h) const {
  if (slots_.empty()) return npos;
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.rule == npos) return npos;
    if (s.hash == h && s.length == text.size() && texts_.compare(s.offset, s.length, text) == 0) return s.rule;
  }
}

void RuleIndex::Reserve(size_t count) {
  size_t size = 64;
  while (size < count * 2) size *= 2;
  if (size > slots_.size()) Grow(size);
  texts_.reserve(count * 6);
}

void RuleIndex::Grow(size_t size) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.rule == npos) continue;
    size_t i = s.hash & mask;
    while (slots_[i].rule != npos) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

namespace {

// Indexes rules.Rules in order: the first rule of a text is the one found;
// a later one under another entity, from the same file, makes it ambiguous.
void Index(CountryRules& rules) {
  rules.Exact = RuleIndex();
  rules.Prefixes = RuleIndex();
  rules.LongestPrefix = 0;
  size_t exact = 0;
  for (const CountryRule& r : rules.Rules) exact += r.Exact;
  rules.Exact.Reserve(exact);
  rules.Prefixes.Reserve(rules.Rules.size() - exact);
  rules.AlsoListed.assign(rules.Rules.size(), RuleIndex::npos);
  for (size_t i = 0; i < rules.Rules.size(); ++i) {
    const CountryRule& r = rules.Rules[i];
    auto& index = r.Exact ? rules.Exact : rules.Prefixes;
    if (index.Add(r.Text, i)) {
      if (!r.Exact) rules.LongestPrefix = std::max(rules.LongestPrefix, r.Text.size());
      continue;
    }
    const size_t first = index.Find(r.Text);
    const CountryRule& f = rules.Rules[first];
    if (f.Own == r.Own && f.Entity != r.Entity && rules.AlsoListed[first] == RuleIndex::npos)
      rules.AlsoListed[first] = i;
  }
}

CountryText Read(const std::string& text, const std::string& name) {
  try {
    return ReadCountryText(text, name, CountryReading::Rules);
  } catch (const CountryReadError& e) {
    throw CountryRulesError{e.message};
  }
}

}  // namespace

CountryRules ParseCountryRules(const std::string& text, const std::string& name) {
  CountryRules rules;
  rules.FileName = name;
  CountryText file = Read(text, name);
  rules.Entities = std::move(file.Entities);
  // Every item stays in Rules; a text given again is not indexed again.
  rules.Rules = std::move(file.Items);
  Index(rules);
  return rules;
}

void AddOwnCorrections(CountryRules& rules, const std::string& text, const std::string& name) {
  CountryText own = Read(text, name);
  const size_t shift = rules.Entities.size();
  rules.OwnFileName = name;
  for (CountryEntity& e : own.Entities) rules.Entities.push_back(std::move(e));
  // The own rules first, so that each of their keys is found before the
  // country file's.
  std::vector<CountryRule> all;
  all.reserve(own.Items.size() + rules.Rules.size());
  for (CountryRule& r : own.Items) {
    r.Own = true;
    r.Entity += shift;
    all.push_back(std::move(r));
  }
  for (CountryRule& r : rules.Rules) all.push_back(std::move(r));
  rules.Rules = std::move(all);
  Index(rules);
}

namespace {

// One call's answer in the making.
class Answering {
 public:
  Answering(const CountryRules& rules, bool dxcc, CountryAnswer& a)
      : rules_(rules), r_(rules, dxcc), dxcc_(dxcc), a_(a) {}

  const Resolver& Rules() const { return r_; }

  bool Take(RuleKind kind, size_t rule, const std::string& searched) {
    a_.Kind = kind;
    a_.Rule = &rules_.Rules[rule];
    a_.Searched = searched;
    const size_t also = rules_.AlsoListed[rule];
    if (also != RuleIndex::npos && !(dxcc_ && rules_.Entities[rules_.Rules[also].Entity].WaeOnly))
      a_.Also = &rules_.Rules[also];
    return true;
  }
  bool Exact(const std::string& t) {
    const size_t rule = r_.Exact(t);
    return rule != RuleIndex::npos && Take(RuleKind::ExactCall, rule, t);
  }
  bool Prefix(const std::string& t) {
    const size_t rule = r_.Longest(t, &a_.Note);
    if (rule != RuleIndex::npos) return Take(RuleKind::Prefix, rule, t);
    a_.Searched = t;
    return false;
  }

  // "/digit": the station is in that call area of its own country.
  void AreaChange(const std::string& home, char area) {
    if (UsPossession(home)) {
      a_.Note = "a US possession's call in a call area is the United States";
      Prefix(std::string("K") + area);
      return;
    }
    std::string moved = home;
    const size_t digit = moved.find_last_of("0123456789");
    if (digit != std::string::npos) {
      moved[digit] = area;
      if (Prefix(moved)) return;
      // An area change stays in the country that gave the call: JD1BNN/3
      // is in Japan's third area, not on Ogasawara (JD1).
      std::string below, above;
      if (const size_t rule = r_.Series(moved, below, above); rule != RuleIndex::npos) {
        Take(RuleKind::Prefix, rule, moved);
        a_.Series = true;
        a_.Note = moved + " has no listed prefix; the series " + below + " and " + above + " around it are " +
                  rules_.Entities[rules_.Rules[rule].Entity].Name + "'s";
        return;
      }
      a_.Note = moved + " has no listed prefix: the home call's entity stands";
    }
    if (!Exact(home)) Prefix(home);
  }

 private:
  const CountryRules& rules_;
  const Resolver r_;
  bool dxcc_;
  CountryAnswer& a_;
};

}  // namespace

CountryAnswer ResolveCall(const CountryRules& rules, const std::string& call, bool dxcc) {
  CountryAnswer a;
  Answering answer(rules, dxcc, a);
  const Resolver& r = answer.Rules();
  const std::string c = UpperCase(TrimSpace(call));
  a.Call = c;
  // An exact call first, on the whole call.
  if (c.empty() || answer.Exact(c)) return a;
  std::vector<std::string> parts;
  for (const std::string& p : SplitAt(c, '/'))
    if (!p.empty()) parts.push_back(p);
  if (parts.empty()) return a;
  // Maritime and aeronautical mobile, wherever they stand after the call.
  for (size_t i = 1; i < parts.size(); ++i)
    if (Mobile(parts[i])) {
      a.Kind = RuleKind::Mobile;
      a.Searched = c;
      return a;
    }
  // The parts that say how the station works, not where: the usual
  // suffixes, and any other word of letters that is no listed prefix.
  std::vector<std::string> kept = {parts[0]};
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (OperatingSuffix(p)) continue;
    if ((p.size() >= 3 || p.size() == 1) && AllLetters(p) && !r.ListedPrefix(p)) continue;
    kept.push_back(p);
  }
  const std::string base = Join(kept);
  if (base != c && answer.Exact(base)) return a;
  const std::string& home = kept[0];
  if (kept.size() == 1) {
    answer.Prefix(home);
    return a;
  }
  const std::string& second = kept[1];
  if (second.size() == 1 && IsDigit(second[0])) {
    answer.AreaChange(home, second[0]);
    return a;
  }
  // The location is the side that is a listed prefix, the shorter one
  // when both are (the first of equals); failing that the shorter side
  // that has a prefix, or else the other.
  const bool secondShorter = second.size() < home.size();
  const std::string& shorter = secondShorter ? second : home;
  const std::string& longer = secondShorter ? home : second;
  const bool longerFirst = r.ListedPrefix(longer) && !r.ListedPrefix(shorter);
  if (!answer.Prefix(longerFirst ? longer : shorter)) answer.Prefix(longerFirst ? shorter : longer);
  return a;
}

std::string DescribeRule(const CountryRules& rules, const CountryAnswer& a) {
  auto fileOf = [&](const CountryRule& r) { return r.Own ? rules.OwnFileName : rules.FileName; };
  std::string where = a.Rule ? " (" + fileOf(*a.Rule) + " line " + std::to_string(a.Rule->Line) + ")" : "";
  if (a.Rule && !a.Note.empty()) where += "; " + a.Note;
  if (a.Also)
    where += "; ambiguous: also listed under " + rules.Entities[a.Also->Entity].Name + " (" + fileOf(*a.Also) +
             " line " + std::to_string(a.Also->Line) + ")";
  switch (a.Kind) {
    case RuleKind::ExactCall:
      return "exact call " + a.Rule->Item + (a.Searched != a.Call ? " (" + a.Call + " without its suffix)" : "") +
             where;
    case RuleKind::Prefix: {
      std::string of = a.Searched;
      if (a.Searched != a.Call) of += ", the location of " + a.Call;
      return (a.Series ? "series " + a.Rule->Item + " around " : "longest prefix " + a.Rule->Item + " of ") + of +
             where;
    }
    case RuleKind::Mobile: return "maritime or aeronautical mobile: no country";
    case RuleKind::None: break;
  }
  return "no prefix of " + a.Searched + " is listed";
}

}  // namespace tools
