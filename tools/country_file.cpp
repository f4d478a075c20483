#include "tools/country_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/cp437.h"

namespace tools {

namespace {

constexpr size_t kExamples = 10;

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

[[noreturn]] void Fail(const std::string& name, int line, const std::string& what) {
  throw CountryFileError{Visible(name + ":" + std::to_string(line) + ": " + what)};
}

bool ParseNumber(const std::string& text, double& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  // The whole text: a NUL inside must not hide what follows it.
  return end == t.c_str() + t.size() && std::isfinite(value);
}

bool HasControlByte(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Plain letters for the Latin letters code page 437 lacks: U+00C0..U+017F.
constexpr std::string_view kLatinBase =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNn"
    "OoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(kLatinBase.size() == 0x180 - 0xC0);

// The next character of UTF-8 text at i; a byte that does not start a
// well-formed sequence is taken as a Latin-1 character.
char32_t NextCharacter(std::string_view s, size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  const int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (length > 1 && i + size_t(length) <= s.size()) {
    char32_t c = b & (0x7F >> length);
    bool ok = true;
    for (int k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((t & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (ok && c >= least && c <= 0x10FFFF) {
      i += size_t(length);
      return c;
    }
  }
  ++i;
  return b;
}

char Cp437Letter(char32_t c) {
  if (c < 0x80) return char(c);
  // ș and ț are written with a comma below, the code page has neither.
  if (c == 0x218 || c == 0x21A) return c == 0x218 ? 'S' : 'T';
  if (c == 0x219 || c == 0x21B) return c == 0x219 ? 's' : 't';
  if (c == 0x2018 || c == 0x2019) return '\'';
  if (c == 0x201C || c == 0x201D) return '"';
  if (c == 0x2013 || c == 0x2014) return '-';
  if (c == 0x2400) return '\0';  // how a NUL byte is written out
  const int code = platform::UnicodeToCp437(c);
  if (code > 0) return char(code);
  if (c >= 0xC0 && c < 0x180) return kLatinBase[c - 0xC0];
  return '?';
}

bool ParseZone(const std::string& text, int& zone) {
  double v;
  if (!ParseNumber(text, v) || v != std::floor(v) || v < 1 || v > 99) return false;
  zone = int(v);
  return true;
}

bool ValidContinent(const std::string& c) {
  return c == "AF" || c == "AN" || c == "AS" || c == "EU" || c == "NA" || c == "OC" || c == "SA";
}

// What an entity line gives every prefix of the entity.
struct Entity {
  std::string name;
  int cq = 0, itu = 0;
  std::string continent;
  double latitude = 0, westLongitude = 0;  // the file counts longitude west positive
};

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// One prefix item of an entity's list: "DL", "=DL0ABC", "AX9(30)[55]",
// "VK9X<-10.50/-105.67>{OC}~-7.0~". Adds a record or counts the skip.
void AddItem(const Entity& entity, std::string item, const std::string& name, int line,
             std::vector<CountryPrefix>& out, ImportSummary& summary) {
  item = Trim(item);
  if (item.empty()) return;
  if (item[0] == '=') {
    ++summary.exactCalls;
    return;
  }
  size_t p = 0;
  while (p < item.size() && std::string("([<{~").find(item[p]) == std::string::npos) ++p;
  const std::string prefix = Upper(item.substr(0, p));
  if (prefix.empty()) Fail(name, line, "prefix item \"" + item + "\" has no prefix");
  if (HasControlByte(prefix)) Fail(name, line, "control byte in the prefix \"" + prefix + "\"");
  int cq = entity.cq, itu = entity.itu;
  std::string continent = entity.continent;
  double lat = entity.latitude, west = entity.westLongitude;
  while (p < item.size()) {
    const char open = item[p];
    const char close = open == '(' ? ')' : open == '[' ? ']' : open == '<' ? '>' : open == '{' ? '}' : '~';
    const size_t end = item.find(close, p + 1);
    if (end == std::string::npos) Fail(name, line, "unclosed override in \"" + item + "\"");
    const std::string v = item.substr(p + 1, end - p - 1);
    bool ok = true;
    switch (open) {
      case '(': ok = ParseZone(v, cq); break;
      case '[': ok = ParseZone(v, itu); break;
      case '{': continent = v; ok = ValidContinent(v); break;
      case '<': {
        const auto parts = Split(v, '/');
        ok = parts.size() == 2 && ParseNumber(parts[0], lat) && ParseNumber(parts[1], west) &&
             std::fabs(lat) <= 90 && std::fabs(west) <= 180;
        break;
      }
      default: break;  // time offset: not held in a prefix record
    }
    if (!ok) Fail(name, line, "bad override in \"" + item + "\"");
    p = end + 1;
  }
  if (prefix.size() > 5) {
    ++summary.tooLong;
    if (summary.tooLongExamples.size() < kExamples) summary.tooLongExamples.push_back(prefix);
    return;
  }
  CountryPrefix r;
  r.Prefix = prefix;
  r.Country = Cp437Text(entity.name, 20);
  r.CqZone = continent + "-" + TwoDigits(cq);
  r.ItuZone = std::to_string(itu);
  r.Locator = LocatorOf(lat, -west);
  out.push_back(r);
  ++summary.prefixes;
}

Entity MakeEntity(const std::vector<std::string>& f, size_t first, const std::string& name,
                  int line) {
  // f[first..first+5]: name, cq, itu, continent, latitude, longitude (west +)
  Entity e;
  e.name = Trim(f[first]);
  if (e.name.empty()) Fail(name, line, "entity without a name");
  if (HasControlByte(e.name)) Fail(name, line, "control byte in the entity name \"" + e.name + "\"");
  if (!ParseZone(f[first + 1], e.cq)) Fail(name, line, "bad CQ zone \"" + Trim(f[first + 1]) + "\"");
  if (!ParseZone(f[first + 2], e.itu)) Fail(name, line, "bad ITU zone \"" + Trim(f[first + 2]) + "\"");
  e.continent = Trim(f[first + 3]);
  if (!ValidContinent(e.continent)) Fail(name, line, "bad continent \"" + e.continent + "\"");
  if (!ParseNumber(f[first + 4], e.latitude) || std::fabs(e.latitude) > 90)
    Fail(name, line, "bad latitude \"" + Trim(f[first + 4]) + "\"");
  if (!ParseNumber(f[first + 5], e.westLongitude) || std::fabs(e.westLongitude) > 180)
    Fail(name, line, "bad longitude \"" + Trim(f[first + 5]) + "\"");
  return e;
}

}  // namespace

std::string Cp437Text(std::string_view utf8, size_t width) {
  std::string out;
  for (size_t i = 0; i < utf8.size() && out.size() < width;) out += Cp437Letter(NextCharacter(utf8, i));
  return out;
}

std::string Visible(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::vector<CountryPrefix> ParseCountryFile(std::string_view text, const std::string& name,
                                            ImportSummary& summary) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::string whole(text);
  // The first line with text: cty.dat's entity line has eight colons.
  size_t start = 0;
  while (start < whole.size()) {
    const size_t end = std::min(whole.find('\n', start), whole.size());
    const std::string line = whole.substr(start, end - start);
    if (!Trim(line).empty()) {
      const auto colons = std::count(line.begin(), line.end(), ':');
      const auto commas = std::count(line.begin(), line.end(), ',');
      if (colons < 8 && commas >= 9) return ParseCtyCsv(whole, name, summary);
      break;
    }
    start = end + 1;
  }
  return ParseCtyDat(whole, name, summary);
}

std::string LocatorOf(double latitude, double eastLongitude) {
  double lon = eastLongitude + 180.0;
  double lat = latitude + 90.0;
  // The east and north edges belong to the last square.
  lon = std::min(std::max(lon, 0.0), 360.0 - 1e-9);
  lat = std::min(std::max(lat, 0.0), 180.0 - 1e-9);
  std::string loc(6, ' ');
  const int fieldLon = int(lon / 20), fieldLat = int(lat / 10);
  loc[0] = char('A' + fieldLon);
  loc[1] = char('A' + fieldLat);
  lon -= fieldLon * 20.0;
  lat -= fieldLat * 10.0;
  const int squareLon = int(lon / 2), squareLat = int(lat);
  loc[2] = char('0' + squareLon);
  loc[3] = char('0' + squareLat);
  lon -= squareLon * 2.0;
  lat -= squareLat;
  loc[4] = char('A' + std::min(23, int(lon * 12)));
  loc[5] = char('A' + std::min(23, int(lat * 24)));
  return loc;
}

std::vector<CountryPrefix> ParseCtyDat(const std::string& text, const std::string& name,
                                       ImportSummary& summary) {
  std::vector<CountryPrefix> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  bool inList = false;
  Entity entity;
  std::string pending;  // items of the list read so far, up to the last comma
  int itemLine = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (Trim(raw).empty()) continue;
    if (!inList) {
      if (std::isspace(static_cast<unsigned char>(raw[0])))
        Fail(name, line, "prefix list without an entity line before it");
      const auto f = Split(raw, ':');
      // name, cq, itu, continent, lat, long, utc, primary prefix, ""
      if (f.size() < 9) Fail(name, line, "entity line has fewer than 8 fields");
      entity = MakeEntity(f, 0, name, line);
      ++summary.entities;
      inList = true;
      pending.clear();
      continue;
    }
    itemLine = line;
    const std::string t = Trim(raw);
    pending += t;
    const size_t semi = pending.find(';');
    if (semi != std::string::npos) {
      if (!Trim(pending.substr(semi + 1)).empty()) Fail(name, line, "text after the ';' of a prefix list");
      for (const std::string& item : Split(pending.substr(0, semi), ','))
        AddItem(entity, item, name, itemLine, out, summary);
      inList = false;
      pending.clear();
    } else if (!pending.empty() && pending.back() != ',') {
      Fail(name, line, "prefix list line does not end with ',' or ';'");
    }
  }
  if (inList) Fail(name, line, "file ends inside a prefix list (missing ';')");
  if (summary.entities == 0) Fail(name, line, "no entities found: not a country file");
  return out;
}

std::vector<CountryPrefix> ParseCtyCsv(const std::string& text, const std::string& name,
                                       ImportSummary& summary) {
  std::vector<CountryPrefix> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (Trim(raw).empty()) continue;
    // primary, name, dxcc, continent, cq, itu, lat, long (west +), utc, items;
    const auto f = Split(raw, ',');
    if (f.size() != 10) Fail(name, line, "expected 10 comma-separated fields");
    const std::vector<std::string> fields = {f[1], f[4], f[5], f[3], f[6], f[7]};
    Entity e = MakeEntity(fields, 0, name, line);
    ++summary.entities;
    std::string items = Trim(f[9]);
    if (items.empty() || items.back() != ';') Fail(name, line, "prefix list does not end with ';'");
    items.pop_back();
    for (const std::string& item : Split(items, ' ')) AddItem(e, item, name, line, out, summary);
  }
  if (summary.entities == 0) Fail(name, line, "no entities found: not a country file");
  return out;
}

}  // namespace tools
