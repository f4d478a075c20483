#include "tools/country_rules.h"

#include <algorithm>
#include <cctype>

namespace tools {

namespace {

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
  for (CountryRule& r : file.Items) {
    auto& index = r.Exact ? rules.Exact : rules.Prefixes;
    if (index.count(r.Text)) continue;
    if (!r.Exact) rules.LongestPrefix = std::max(rules.LongestPrefix, r.Text.size());
    index.emplace(r.Text, rules.Rules.size());
    rules.Rules.push_back(std::move(r));
  }
  return rules;
}

CountryAnswer ResolveCall(const CountryRules& rules, const std::string& call) {
  CountryAnswer a;
  const std::string c = UpperCase(TrimSpace(call));
  a.Call = c;
  auto exact = [&](const std::string& t) {
    const auto it = rules.Exact.find(t);
    if (it == rules.Exact.end()) return false;
    a.Kind = RuleKind::ExactCall;
    a.Rule = &rules.Rules[it->second];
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
  for (size_t n = std::min(text.size(), rules.LongestPrefix); n > 0; --n) {
    const auto it = rules.Prefixes.find(text.substr(0, n));
    if (it == rules.Prefixes.end()) continue;
    a.Kind = RuleKind::Prefix;
    a.Rule = &rules.Rules[it->second];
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
