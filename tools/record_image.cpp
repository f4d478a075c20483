// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/record_image.h"

#include <algorithm>

namespace tools {

// Converts between CountryPrefix values and fixed-width record images. AppendRecord pads values
// into their columns one after another, and RecordOf wraps it for a single record; PrefixOf goes
// back through FieldOf and Unpadded. SplitRecords copies a file's records out, while RecordView
// reads them in place.
bool Computed(const RecordField& f) {
  return f.Offset >= prefixdb::kFiguresOffset && f.Offset < prefixdb::kFiguresOffset + prefixdb::kFiguresWidth;
}

std::vector<std::string> SplitRecords(const std::string& bytes) {
  std::vector<std::string> records;
  for (size_t at = 0; at < bytes.size(); at += kRecord) {
    std::string r = bytes.substr(at, kRecord);
    r.resize(kRecord, ' ');
    records.push_back(r);
  }
  return records;
}

std::string Justified(const std::string& value, const RecordField& f) {
  const size_t width = size_t(f.Width);
  // The min keeps the unsigned subtraction from wrapping when value is wider than the field.
  const std::string pad(width - std::min(width, value.size()), ' ');
  return f.Right ? pad + value : value + pad;
}

RecordView::RecordView(std::string_view bytes) : bytes_(bytes) {
  // 100 bytes in records of 46: whole is 92, so the last 8 bytes go to tail_, padded to 46.
  if (const size_t whole = bytes.size() / kRecord * kRecord; whole < bytes.size()) {
    tail_ = std::string(bytes.substr(whole));
    tail_.resize(kRecord, ' ');
  }
}

std::string FieldOf(std::string_view image, const RecordField& f) { return std::string(prefixdb::FieldIn(image, f)); }

std::string Unpadded(const std::string& value, bool left) {
  // Blanks on the unpadded side count as data and stay.
  size_t a = 0, b = value.size();
  if (left)
    while (b > a && value[b - 1] == ' ') --b;
  else
    while (a < b && value[a] == ' ') ++a;
  return value.substr(a, b - a);
}

void AppendRecord(std::string& bytes, const CountryPrefix& r) {
  auto field = [&](const std::string& value, const RecordField& f) {
    // A wider value is not cut and would shift every later field, so values must fit.
    const size_t width = size_t(f.Width), pad = width - std::min(width, value.size());
    if (f.Right) bytes.append(pad, ' ');
    bytes += value;
    if (!f.Right) bytes.append(pad, ' ');
  };
  field(r.Prefix, kFields[0]);
  field(r.Country, kFields[1]);
  field(r.CqZone, kFields[2]);
  field(r.ItuZone, kFields[3]);
  // Holds the place of Azimuth and Distance, so that Locator lands at its offset.
  bytes.append(kComputedWidth, ' ');
  field(r.Locator, prefixdb::kLocatorField);
}

std::string RecordOf(const CountryPrefix& r) {
  std::string bytes;
  bytes.reserve(kRecord);
  AppendRecord(bytes, r);
  return bytes;
}

CountryPrefix PrefixOf(std::string_view image) {
  auto field = [&](const RecordField& f) { return Unpadded(FieldOf(image, f), !f.Right); };
  return {field(kFields[0]), field(kFields[1]), field(kFields[2]), field(kFields[3]), field(prefixdb::kLocatorField)};
}

}  // namespace tools
