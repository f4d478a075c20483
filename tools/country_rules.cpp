#include "tools/country_rules.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tools {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

[[noreturn]] void Fail(const std::string& name, int line, const std::string& what) {
  throw CountryRulesError{name + ":" + std::to_string(line) + ": " + what};
}

bool Number(const std::string& text, double& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  return end && *end == '\0' && std::isfinite(value);
}

bool Zone(const std::string& text, int& zone) {
  double v;
  if (!Number(text, v) || v != std::floor(v) || v < 1 || v > 99) return false;
  zone = int(v);
  return true;
}

bool Continent(const std::string& c) {
  return c == "AF" || c == "AN" || c == "AS" || c == "EU" || c == "NA" || c == "OC" || c == "SA";
}

// fields: name, cq, itu, continent, latitude, longitude (west positive),
// utc offset, main prefix.
CountryEntity MakeEntity(const std::vector<std::string>& f, const std::string& name, int line) {
  CountryEntity e;
  e.Name = Trim(f[0]);
  if (e.Name.empty()) Fail(name, line, "entity without a name");
  if (!Zone(f[1], e.CqZone)) Fail(name, line, "bad CQ zone \"" + Trim(f[1]) + "\"");
  if (!Zone(f[2], e.ItuZone)) Fail(name, line, "bad ITU zone \"" + Trim(f[2]) + "\"");
  e.Continent = Trim(f[3]);
  if (!Continent(e.Continent)) Fail(name, line, "bad continent \"" + e.Continent + "\"");
  double west = 0;
  if (!Number(f[4], e.Latitude) || std::fabs(e.Latitude) > 90)
    Fail(name, line, "bad latitude \"" + Trim(f[4]) + "\"");
  if (!Number(f[5], west) || std::fabs(west) > 180)
    Fail(name, line, "bad longitude \"" + Trim(f[5]) + "\"");
  e.EastLongitude = west == 0 ? 0 : -west;  // the files count west positive
  if (!Number(f[6], e.UtcOffset)) Fail(name, line, "bad UTC offset \"" + Trim(f[6]) + "\"");
  e.MainPrefix = Trim(f[7]);
  if (!e.MainPrefix.empty() && e.MainPrefix[0] == '*') {
    e.WaeOnly = true;
    e.MainPrefix.erase(0, 1);
  }
  return e;
}

void AddItem(CountryRules& rules, std::string item, const std::string& name, int line) {
  item = Trim(item);
  if (item.empty()) return;
  const CountryEntity& e = rules.Entities.back();
  CountryRule r;
  r.Item = item;
  r.Line = line;
  r.Entity = rules.Entities.size() - 1;
  r.CqZone = e.CqZone;
  r.ItuZone = e.ItuZone;
  r.Continent = e.Continent;
  r.Latitude = e.Latitude;
  r.EastLongitude = e.EastLongitude;
  r.UtcOffset = e.UtcOffset;
  size_t p = 0;
  if (item[0] == '=') {
    r.Exact = true;
    p = 1;
  }
  const size_t start = p;
  while (p < item.size() && std::string("([<{~").find(item[p]) == std::string::npos) ++p;
  r.Text = Upper(item.substr(start, p - start));
  if (r.Text.empty()) Fail(name, line, "item \"" + item + "\" has no prefix or call");
  while (p < item.size()) {
    const char open = item[p];
    const char close = open == '(' ? ')' : open == '[' ? ']' : open == '<' ? '>' : open == '{' ? '}' : '~';
    const size_t end = item.find(close, p + 1);
    if (end == std::string::npos) Fail(name, line, "unclosed override in \"" + item + "\"");
    const std::string v = item.substr(p + 1, end - p - 1);
    bool ok = true;
    switch (open) {
      case '(': ok = Zone(v, r.CqZone); break;
      case '[': ok = Zone(v, r.ItuZone); break;
      case '{': r.Continent = Trim(v); ok = Continent(r.Continent); break;
      case '<': {
        const auto parts = Split(v, '/');
        double lat = 0, west = 0;
        ok = parts.size() == 2 && Number(parts[0], lat) && Number(parts[1], west) &&
             std::fabs(lat) <= 90 && std::fabs(west) <= 180;
        r.Latitude = lat;
        r.EastLongitude = west == 0 ? 0 : -west;
        break;
      }
      default: ok = Number(v, r.UtcOffset); break;
    }
    if (!ok) Fail(name, line, "bad override in \"" + item + "\"");
    p = end + 1;
  }
  auto& index = r.Exact ? rules.Exact : rules.Prefixes;
  if (index.count(r.Text)) return;
  if (!r.Exact) rules.LongestPrefix = std::max(rules.LongestPrefix, r.Text.size());
  index.emplace(r.Text, rules.Rules.size());
  rules.Rules.push_back(std::move(r));
}

void ParseDat(CountryRules& rules, std::istream& in, const std::string& name) {
  std::string raw, pending;
  int line = 0, listLine = 0;
  bool inList = false;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string t = Trim(raw);
    if (t.empty()) continue;
    if (!inList) {
      if (std::isspace(static_cast<unsigned char>(raw[0])))
        Fail(name, line, "prefix list without an entity line before it");
      const auto f = Split(raw, ':');
      if (f.size() < 9) Fail(name, line, "entity line has fewer than 8 fields");
      rules.Entities.push_back(MakeEntity(f, name, line));
      inList = true;
      pending.clear();
      continue;
    }
    // Items are split at commas as each line comes, so every rule keeps the
    // line it was written on.
    if (pending.empty()) listLine = line;
    pending += t;
    const size_t semi = pending.find(';');
    const std::string body = semi == std::string::npos ? pending : pending.substr(0, semi);
    if (semi != std::string::npos && !Trim(pending.substr(semi + 1)).empty())
      Fail(name, line, "text after the ';' of a prefix list");
    if (semi == std::string::npos && pending.back() != ',')
      Fail(name, line, "prefix list line does not end with ',' or ';'");
    for (const std::string& item : Split(body, ',')) AddItem(rules, item, name, listLine);
    pending.clear();
    if (semi != std::string::npos) inList = false;
  }
  if (inList) Fail(name, line, "file ends inside a prefix list (missing ';')");
}

void ParseCsv(CountryRules& rules, std::istream& in, const std::string& name) {
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (Trim(raw).empty()) continue;
    // main prefix, name, dxcc, continent, cq, itu, lat, long (west +), utc, items;
    const auto f = Split(raw, ',');
    if (f.size() != 10) Fail(name, line, "expected 10 comma-separated fields");
    rules.Entities.push_back(MakeEntity({f[1], f[4], f[5], f[3], f[6], f[7], f[8], f[0]}, name, line));
    std::string items = Trim(f[9]);
    if (items.empty() || items.back() != ';') Fail(name, line, "prefix list does not end with ';'");
    items.pop_back();
    for (const std::string& item : Split(items, ' ')) AddItem(rules, item, name, line);
  }
}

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
  std::string body = text;
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
  std::istringstream first(body);
  std::string line;
  while (std::getline(first, line) && Trim(line).empty()) {
  }
  std::istringstream in(body);
  // An entity line of cty.dat has eight colon-separated fields; a line of
  // the CSV form has ten comma-separated ones and ends in ';'.
  if (Split(line, ':').size() >= 9)
    ParseDat(rules, in, name);
  else if (Split(line, ',').size() >= 10 && Trim(line).back() == ';')
    ParseCsv(rules, in, name);
  else
    Fail(name, 1, "not a country file (neither the cty.dat nor the cty.csv form)");
  if (rules.Entities.empty()) Fail(name, 1, "no entities found: not a country file");
  return rules;
}

CountryAnswer ResolveCall(const CountryRules& rules, const std::string& call) {
  CountryAnswer a;
  const std::string c = Upper(Trim(call));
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
  for (const std::string& p : Split(c, '/'))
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
