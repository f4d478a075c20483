// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/country_file.h"

#include <algorithm>
#include <map>

#include "platform/os/cp437.h"
#include "tools/country_reader.h"
#include "tools/record_image.h"

namespace tools {

namespace {

constexpr size_t kExamples = 10;

// What may follow a call's letters in a longer search record.
constexpr std::string_view kNextCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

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

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// The records of what the reader reads, made as each item comes: one per
// prefix, exact calls and prefixes too long for the field counted. They go
// to out, or as the prefix file's records to images.
struct Making {
  std::vector<CountryPrefix>* out = nullptr;
  std::string* images = nullptr;
  ImportSummary* summary = nullptr;
  size_t entity = size_t(-1);  // the entity of the name below
  std::string country;         // the entity's name as a record holds it
  CountryPrefix r;             // the record in the making, its room kept
  // The record after its prefix, as made for the last item: most items of
  // an entity have its zones and position, and share it.
  std::string tail;
  int cq = -1, itu = -1;
  std::string continent;
  double latitude = 0, eastLongitude = 0;
};

void MakeRecord(const CountryRule& item, const CountryEntity& entity, void* context) {
  Making& m = *static_cast<Making*>(context);
  if (item.Exact) {
    ++m.summary->exactCalls;
    return;
  }
  if (item.Text.size() > 5) {
    ++m.summary->tooLong;
    if (m.summary->tooLongExamples.size() < kExamples) m.summary->tooLongExamples.push_back(item.Text);
    return;
  }
  const bool sameTail = m.entity == item.Entity && m.cq == item.CqZone && m.itu == item.ItuZone &&
                        m.continent == item.Continent && m.latitude == item.Latitude &&
                        m.eastLongitude == item.EastLongitude;
  if (m.images && sameTail && item.Text.size() <= kFields[0].Width) {
    m.images->append(item.Text).append(size_t(kFields[0].Width) - item.Text.size(), ' ').append(m.tail);
    ++m.summary->prefixes;
    return;
  }
  if (m.entity != item.Entity) {
    m.entity = item.Entity;
    m.country = Cp437Text(entity.Name, 20);
  }
  CountryPrefix& r = m.r;
  r.Prefix = item.Text;
  r.Country = m.country;
  r.CqZone = item.Continent;
  r.CqZone += '-';
  r.CqZone += TwoDigits(item.CqZone);
  r.ItuZone = std::to_string(item.ItuZone);
  r.Locator = LocatorOf(item.Latitude, item.EastLongitude);
  if (m.images) {
    const size_t at = m.images->size();
    AppendRecord(*m.images, r);
    if (m.images->size() - at == kRecord && r.Prefix.size() <= kFields[0].Width) {
      m.tail.assign(*m.images, at + size_t(kFields[0].Width), std::string::npos);
      m.cq = item.CqZone;
      m.itu = item.ItuZone;
      m.continent = item.Continent;
      m.latitude = item.Latitude;
      m.eastLongitude = item.EastLongitude;
    } else {
      m.cq = -1;  // nothing to share
    }
  } else {
    m.out->push_back(r);
  }
  ++m.summary->prefixes;
}

// How many items text holds at most (its separators): room for every
// record at once, so that a list of a million prefixes is not copied as
// it grows.
size_t MostItems(std::string_view text, CountryForm form) {
  const char separator =
      form == CountryForm::Csv || (form == CountryForm::ByContent && text.find(':') == std::string_view::npos) ? ' '
                                                                                                               : ',';
  return size_t(std::count(text.begin(), text.end(), separator) + std::count(text.begin(), text.end(), ';'));
}

void Read(std::string_view text, const std::string& name, CountryForm form, Making& m, ImportSummary& summary) {
  m.summary = &summary;
  try {
    summary.entities += int32_t(ReadCountryItems(text, name, CountryReading::Records, form, MakeRecord, &m).size());
  } catch (const CountryReadError& e) {
    throw CountryFileError{Visible(e.message)};
  }
}

std::vector<CountryPrefix> Records(std::string_view text, const std::string& name, CountryForm form,
                                   ImportSummary& summary) {
  std::vector<CountryPrefix> out;
  out.reserve(MostItems(text, form));
  Making m;
  m.out = &out;
  Read(text, name, form, m, summary);
  return out;
}

}  // namespace

int32_t AddSearchRecords(std::vector<CountryPrefix>& records) {
  // Only the buckets of one-letter prefixes matter: the records of the
  // others are not looked at, however long the list.
  bool oneLetter[26] = {};
  bool any = false;
  for (const CountryPrefix& r : records)
    if (r.Prefix.size() == 1 && r.Prefix[0] >= 'A' && r.Prefix[0] <= 'Z') any = oneLetter[r.Prefix[0] - 'A'] = true;
  if (!any) return 0;
  std::map<std::string, size_t> first;  // prefix -> its first record
  for (size_t i = 0; i < records.size(); ++i) {
    const char c = records[i].Prefix.empty() ? 0 : records[i].Prefix[0];
    if (c >= 'A' && c <= 'Z' && oneLetter[c - 'A']) first.emplace(records[i].Prefix, i);
  }
  auto begunBy = [&](const std::string& t) {
    const auto it = first.lower_bound(t);
    return it != first.end() && it->first.compare(0, t.size(), t) == 0;
  };
  auto longest = [&](const std::string& t) {
    for (size_t n = t.size(); n > 0; --n)
      if (const auto it = first.find(t.substr(0, n)); it != first.end()) return it->second;
    return records.size();
  };
  std::vector<CountryPrefix> added;
  auto add = [&](const std::string& t) {
    CountryPrefix r = records[longest(t)];
    r.Prefix = t;
    added.push_back(std::move(r));
  };
  // A text no prefix begins with gets its record; one that some begin with
  // (KH for KH6) is covered a character further, up to the field's five.
  auto cover = [&](auto& self, const std::string& t) -> void {
    if (first.count(t)) return;
    if (!begunBy(t)) {
      add(t);
      return;
    }
    if (t.size() < 5)
      for (char c : kNextCharacters) self(self, t + c);
  };
  for (const auto& [prefix, index] : first) {
    if (prefix.size() != 1 || prefix[0] < 'A' || prefix[0] > 'Z') continue;
    for (char second = 'A'; second <= 'Z'; ++second) cover(cover, prefix + second);
  }
  records.insert(records.end(), added.begin(), added.end());
  return int32_t(added.size());
}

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

std::vector<CountryPrefix> ParseCountryFile(std::string_view text, const std::string& name, ImportSummary& summary) {
  return Records(text, name, CountryForm::ByContent, summary);
}

std::string CountryFileRecords(std::string_view text, const std::string& name, ImportSummary& summary) {
  std::string images;
  // Pages reserved and never written take no memory.
  images.reserve(MostItems(text, CountryForm::ByContent) * kRecord);
  Making m;
  m.images = &images;
  Read(text, name, CountryForm::ByContent, m, summary);
  return images;
}

int32_t AddSearchRecords(std::string& images) {
  // The records of one-letter prefixes' buckets are all the search records
  // come from: only they are taken out of the images.
  const RecordView records(images);
  bool oneLetter[26] = {};
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string prefix = Unpadded(FieldOf(records[i], prefixdb::kPrefixField), true);
    if (prefix.size() == 1 && prefix[0] >= 'A' && prefix[0] <= 'Z') oneLetter[prefix[0] - 'A'] = true;
  }
  std::vector<CountryPrefix> bucket;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string_view image = records[i];
    const char c = image[0];
    if (c < 'A' || c > 'Z' || !oneLetter[c - 'A']) continue;
    CountryPrefix r = PrefixOf(image);
    bucket.push_back(std::move(r));
  }
  const size_t before = bucket.size();
  const int32_t added = AddSearchRecords(bucket);
  for (size_t i = before; i < bucket.size(); ++i) AppendRecord(images, bucket[i]);
  return added;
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

std::vector<CountryPrefix> ParseCtyDat(const std::string& text, const std::string& name, ImportSummary& summary) {
  return Records(text, name, CountryForm::Dat, summary);
}

std::vector<CountryPrefix> ParseCtyCsv(const std::string& text, const std::string& name, ImportSummary& summary) {
  return Records(text, name, CountryForm::Csv, summary);
}

}  // namespace tools
