#include "tools/country_rules.h"

#include <algorithm>
#include <cctype>

namespace tools {

namespace {

// The leading parts hashed in one pass; a longer one (no country file
// has one) is hashed on its own.
constexpr size_t kLongestHashed = 32;

// A trailing part that says how the station works, not where.
bool PortableSuffix(const std::string& s) {
  return (s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0]))) || s == "QRP" ||
         s == "QRPP" || s == "LH";
}

std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "/" : "") + parts[i];
  return s;
}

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

CountryRules ParseCountryRules(const std::string& text, const std::string& name) {
  CountryRules rules;
  rules.FileName = name;
  CountryText file;
  try {
    file = ReadCountryText(text, name, CountryReading::Rules);
  } catch (const CountryReadError& e) {
    throw CountryRulesError{e.message};
  }
  rules.Entities = std::move(file.Entities);
  rules.Rules = std::move(file.Items);
  size_t exact = 0;
  for (const CountryRule& r : rules.Rules) exact += r.Exact;
  rules.Exact.Reserve(exact);
  rules.Prefixes.Reserve(rules.Rules.size() - exact);
  // Every item stays in Rules; a text given again is not indexed again.
  for (size_t i = 0; i < rules.Rules.size(); ++i) {
    const CountryRule& r = rules.Rules[i];
    auto& index = r.Exact ? rules.Exact : rules.Prefixes;
    if (index.Add(r.Text, i) && !r.Exact) rules.LongestPrefix = std::max(rules.LongestPrefix, r.Text.size());
  }
  return rules;
}

CountryAnswer ResolveCall(const CountryRules& rules, const std::string& call) {
  CountryAnswer a;
  const std::string c = UpperCase(TrimSpace(call));
  a.Call = c;
  auto exact = [&](const std::string& t) {
    const size_t rule = rules.Exact.Find(t);
    if (rule == RuleIndex::npos) return false;
    a.Kind = RuleKind::ExactCall;
    a.Rule = &rules.Rules[rule];
    a.Searched = t;
    return true;
  };
  if (c.empty() || exact(c)) return a;
  std::vector<std::string> parts;
  for (const std::string& p : SplitAt(c, '/'))
    if (!p.empty()) parts.push_back(p);
  if (parts.empty()) return a;
  if (parts.size() > 1 && (parts.back() == "MM" || parts.back() == "AM")) {
    a.Kind = RuleKind::Mobile;
    a.Searched = c;
    return a;
  }
  while (parts.size() > 1 && PortableSuffix(parts.back())) parts.pop_back();
  const std::string base = Join(parts);
  if (base != c && exact(base)) return a;
  std::string text = parts[0];
  if (parts.size() > 1) {
    const std::string& second = parts[1];
    if (second.size() == 1 && std::isdigit(static_cast<unsigned char>(second[0]))) {
      // K1ABC/4: the station is in call area 4.
      const size_t digit = text.find_last_of("0123456789");
      if (digit != std::string::npos) text[digit] = second[0];
    } else if (second.size() < text.size()) {
      text = second;
    }
  }
  // The hashes of every leading part in one pass, then the longest first.
  uint64_t hashes[kLongestHashed + 1];
  const size_t longest = std::min(text.size(), rules.LongestPrefix);
  hashes[0] = RuleIndex::kSeed;
  for (size_t n = 1; n <= std::min(longest, kLongestHashed); ++n)
    hashes[n] = RuleIndex::Extend(hashes[n - 1], text[n - 1]);
  for (size_t n = longest; n > 0; --n) {
    const std::string_view part = std::string_view(text).substr(0, n);
    const size_t rule = rules.Prefixes.Find(part, n <= kLongestHashed ? hashes[n] : RuleIndex::Hash(part));
    if (rule == RuleIndex::npos) continue;
    a.Kind = RuleKind::Prefix;
    a.Rule = &rules.Rules[rule];
    a.Searched = text;
    return a;
  }
  a.Searched = text;
  return a;
}

std::string DescribeRule(const CountryRules& rules, const CountryAnswer& a) {
  const std::string where = a.Rule ? " (" + rules.FileName + " line " + std::to_string(a.Rule->Line) + ")" : "";
  switch (a.Kind) {
    case RuleKind::ExactCall:
      return "exact call " + a.Rule->Item + (a.Searched != a.Call ? " (" + a.Call + " without its suffix)" : "") + where;
    case RuleKind::Prefix: {
      std::string of = a.Searched;
      if (a.Searched != a.Call) of += ", the location of " + a.Call;
      return "longest prefix " + a.Rule->Item + " of " + of + where;
    }
    case RuleKind::Mobile: return "maritime or aeronautical mobile: no country";
    case RuleKind::None: break;
  }
  return "no prefix of " + a.Searched + " is listed";
}

}  // namespace tools
