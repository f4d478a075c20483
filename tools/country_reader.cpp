// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/country_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tools {

std::string TrimSpace(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::vector<std::string> SplitAt(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

std::string UpperCase(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

namespace {

bool HasControlByte(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool ValidContinent(const std::string& c) {
  return c == "AF" || c == "AN" || c == "AS" || c == "EU" || c == "NA" || c == "OC" || c == "SA";
}

class Reader {
 public:
  Reader(const std::string& name, CountryReading reading, CountryItemSink sink = nullptr, void* context = nullptr)
      : name_(name), records_(reading == CountryReading::Records), sink_(sink), context_(context) {}

  CountryText Read(const std::string& text, CountryForm form) {
    if (form == CountryForm::ByContent) form = FormOf(text);
    // Room for every item at once: the items are the separators' count.
    const char separator = form == CountryForm::Csv ? ' ' : ',';
    if (!sink_)
      out_.Items.reserve(
          size_t(std::count(text.begin(), text.end(), separator) + std::count(text.begin(), text.end(), ';')));
    std::istringstream in(text);
    if (form == CountryForm::Csv) ReadCsv(in);
    else ReadDat(in);
    if (out_.Entities.empty()) Fail("no entities found: not a country file");
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { Fail(line_, what); }
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw CountryReadError{name_ + ":" + std::to_string(line) + ": " + what};
  }

  // Told by the first line with text: cty.dat's entity line has eight
  // colons, a line of cty.csv ten comma-separated fields ending in ';'.
  CountryForm FormOf(const std::string& text) const {
    std::string line;
    for (size_t start = 0; start < text.size();) {
      const size_t end = std::min(text.find('\n', start), text.size());
      line = text.substr(start, end - start);
      if (!TrimSpace(line).empty()) break;
      line.clear();
      start = end + 1;
    }
    const auto colons = std::count(line.begin(), line.end(), ':');
    const auto commas = std::count(line.begin(), line.end(), ',');
    if (colons >= 8) return CountryForm::Dat;
    // The records' reading leaves a line's faults to the CSV form's own
    // messages.
    if (commas >= 9 && (records_ || TrimSpace(line).back() == ';')) return CountryForm::Csv;
    if (!records_) Fail(1, "not a country file (neither the cty.dat nor the cty.csv form)");
    return CountryForm::Dat;
  }

  bool Number(const std::string& text, double& value) const {
    const std::string t = TrimSpace(text);
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    // The records' reading takes the whole text: a NUL inside must not hide
    // what follows it.
    return (records_ ? end == t.c_str() + t.size() : *end == '\0') && std::isfinite(value);
  }

  bool Zone(const std::string& text, int& zone) const {
    double v;
    if (!Number(text, v) || v != std::floor(v) || v < 1 || v > 99) return false;
    zone = int(v);
    return true;
  }

  // f: name, cq, itu, continent, latitude, longitude (west positive), utc
  // offset, main prefix.
  void Entity(const std::vector<std::string>& f) {
    CountryEntity e;
    e.Name = TrimSpace(f[0]);
    if (e.Name.empty()) Fail("entity without a name");
    if (records_ && HasControlByte(e.Name)) Fail("control byte in the entity name \"" + e.Name + "\"");
    if (!Zone(f[1], e.CqZone)) Fail("bad CQ zone \"" + TrimSpace(f[1]) + "\"");
    if (!Zone(f[2], e.ItuZone)) Fail("bad ITU zone \"" + TrimSpace(f[2]) + "\"");
    e.Continent = TrimSpace(f[3]);
    if (!ValidContinent(e.Continent)) Fail("bad continent \"" + e.Continent + "\"");
    double west = 0;
    if (!Number(f[4], e.Latitude) || std::fabs(e.Latitude) > 90) Fail("bad latitude \"" + TrimSpace(f[4]) + "\"");
    if (!Number(f[5], west) || std::fabs(west) > 180) Fail("bad longitude \"" + TrimSpace(f[5]) + "\"");
    e.EastLongitude = west == 0 ? 0 : -west;  // the files count west positive
    if (!records_ && !Number(f[6], e.UtcOffset)) Fail("bad UTC offset \"" + TrimSpace(f[6]) + "\"");
    e.MainPrefix = TrimSpace(f[7]);
    if (!e.MainPrefix.empty() && e.MainPrefix[0] == '*') {
      e.WaeOnly = true;
      e.MainPrefix.erase(0, 1);
    }
    out_.Entities.push_back(std::move(e));
  }

  // One item of the list: "DL", "=DL0ABC", "AX9(30)[55]",
  // "VK9X<-10.50/-105.67>{OC}~-7.0~".
  void Item(std::string item, int line) {
    item = TrimSpace(item);
    if (item.empty()) return;
    const CountryEntity& e = out_.Entities.back();
    CountryRule r;
    r.Item = item;
    r.Line = line;
    r.Entity = out_.Entities.size() - 1;
    size_t p = 0;
    if (item[0] == '=') {
      r.Exact = true;
      if (records_) {
        Keep(std::move(r));
        return;
      }
      p = 1;
    }
    r.CqZone = e.CqZone;
    r.ItuZone = e.ItuZone;
    r.Continent = e.Continent;
    r.Latitude = e.Latitude;
    r.EastLongitude = e.EastLongitude;
    r.UtcOffset = e.UtcOffset;
    const size_t start = p;
    while (p < item.size() && !std::memchr("([<{~", item[p], 5)) ++p;
    r.Text = UpperCase(item.substr(start, p - start));
    if (r.Text.empty())
      Fail(line,
           records_ ? "prefix item \"" + item + "\" has no prefix" : "item \"" + item + "\" has no prefix or call");
    if (records_ && HasControlByte(r.Text)) Fail(line, "control byte in the prefix \"" + r.Text + "\"");
    while (p < item.size()) {
      const char open = item[p];
      const char close = open == '(' ? ')' : open == '[' ? ']' : open == '<' ? '>' : open == '{' ? '}' : '~';
      const size_t end = item.find(close, p + 1);
      if (end == std::string::npos) Fail(line, "unclosed override in \"" + item + "\"");
      const std::string v = item.substr(p + 1, end - p - 1);
      bool ok = true;
      switch (open) {
        case '(': ok = Zone(v, r.CqZone); break;
        case '[': ok = Zone(v, r.ItuZone); break;
        case '{':
          r.Continent = records_ ? v : TrimSpace(v);
          ok = ValidContinent(r.Continent);
          break;
        case '<': {
          const auto parts = SplitAt(v, '/');
          double lat = 0, west = 0;
          ok = parts.size() == 2 && Number(parts[0], lat) && Number(parts[1], west) && std::fabs(lat) <= 90 &&
               std::fabs(west) <= 180;
          r.Latitude = lat;
          r.EastLongitude = west == 0 ? 0 : -west;
          break;
        }
        default:  // the time offset: a prefix record holds none
          if (!records_) ok = Number(v, r.UtcOffset);
          break;
      }
      if (!ok) Fail(line, "bad override in \"" + item + "\"");
      p = end + 1;
    }
    Keep(std::move(r));
  }

  void Keep(CountryRule&& r) {
    if (sink_) sink_(r, out_.Entities[r.Entity], context_);
    else out_.Items.push_back(std::move(r));
  }

  bool NextLine(std::istream& in, std::string& raw) {
    if (!std::getline(in, raw)) return false;
    ++line_;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    return true;
  }

  void ReadDat(std::istream& in) {
    std::string raw, pending;  // pending: the list's items not yet read
    bool inList = false;
    while (NextLine(in, raw)) {
      const std::string t = TrimSpace(raw);
      if (t.empty()) continue;
      if (!inList) {
        if (std::isspace(static_cast<unsigned char>(raw[0]))) Fail("prefix list without an entity line before it");
        const auto f = SplitAt(raw, ':');
        // name, cq, itu, continent, lat, long, utc, main prefix, ""
        if (f.size() < 9) Fail("entity line has fewer than 8 fields");
        Entity(f);
        inList = true;
        continue;
      }
      // Only the new line can hold the ';': the text before it had none, so
      // a long list is not searched again line by line.
      const size_t from = pending.size();
      pending += t;
      const size_t semi = pending.find(';', from);
      if (semi != std::string::npos && !TrimSpace(pending.substr(semi + 1)).empty())
        Fail("text after the ';' of a prefix list");
      if (semi == std::string::npos && pending.back() != ',') Fail("prefix list line does not end with ',' or ';'");
      // The rules split each line's items as it comes, so every rule keeps
      // the line it is written on; the records read the list at its ';'.
      if (semi != std::string::npos || !records_) {
        for (const std::string& item : SplitAt(pending.substr(0, semi), ',')) Item(item, line_);
        pending.clear();
      }
      if (semi != std::string::npos) inList = false;
    }
    if (inList) Fail("file ends inside a prefix list (missing ';')");
  }

  void ReadCsv(std::istream& in) {
    std::string raw;
    while (NextLine(in, raw)) {
      if (TrimSpace(raw).empty()) continue;
      // main prefix, name, dxcc, continent, cq, itu, lat, long (west +), utc, items;
      const auto f = SplitAt(raw, ',');
      if (f.size() != 10) Fail("expected 10 comma-separated fields");
      Entity({f[1], f[4], f[5], f[3], f[6], f[7], f[8], f[0]});
      // The entity number is shown, never computed with: a field that is no
      // number leaves it unknown rather than refusing the file.
      double dxcc = 0;
      if (Number(f[2], dxcc) && dxcc == std::floor(dxcc) && dxcc > 0 && dxcc < 10000)
        out_.Entities.back().Dxcc = int(dxcc);
      std::string items = TrimSpace(f[9]);
      if (items.empty() || items.back() != ';') Fail("prefix list does not end with ';'");
      items.pop_back();
      for (const std::string& item : SplitAt(items, ' ')) Item(item, line_);
    }
  }

  const std::string& name_;
  const bool records_;
  const CountryItemSink sink_;
  void* const context_;
  int line_ = 0;
  CountryText out_;
};

}  // namespace

CountryText ReadCountryText(std::string_view text, const std::string& name, CountryReading reading,
                            CountryForm form) {
  if (form == CountryForm::ByContent && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Reader(name, reading).Read(std::string(text), form);
}

std::vector<CountryEntity> ReadCountryItems(std::string_view text, const std::string& name, CountryReading reading,
                                            CountryForm form, CountryItemSink sink, void* context) {
  if (form == CountryForm::ByContent && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Reader(name, reading, sink, context).Read(std::string(text), form).Entities;
}

}  // namespace tools
