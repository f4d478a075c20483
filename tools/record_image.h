// SPDX-License-Identifier: GPL-3.0-or-later
// A prefix list's records as the 46 bytes the prefix file holds: built
// from a country file's prefix, split from a file, read field by field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "prefixdb/prefix_file.h"
#include "tools/country_file.h"

namespace tools {

using prefixdb::RecordField;
inline constexpr size_t kRecord = prefixdb::kRecordLength;
inline constexpr auto& kFields = prefixdb::kRecordFields;
// Azimuth and Distance, which the distance pass works out, stand together.
inline constexpr size_t kComputed = prefixdb::kFiguresOffset, kComputedWidth = prefixdb::kFiguresWidth;

// Azimuth or Distance.
bool Computed(const RecordField& f);

// The records of a file's bytes; a partial last one padded with blanks.
std::vector<std::string> SplitRecords(const std::string& bytes);

// value in the field's width, padded on the side the field is padded.
std::string Justified(const std::string& value, const RecordField& f);

std::string FieldOf(std::string_view image, const RecordField& f);

// The field without its padding (left: a left-aligned field).
std::string Unpadded(const std::string& value, bool left);

// The records of a file's bytes where they lie, without a copy of each; a
// partial last record is seen padded with blanks. bytes must outlive it.
class RecordView {
 public:
  explicit RecordView(std::string_view bytes);
  size_t size() const { return (bytes_.size() + kRecord - 1) / kRecord; }
  std::string_view operator[](size_t i) const {
    return (i + 1) * kRecord <= bytes_.size() ? bytes_.substr(i * kRecord, kRecord) : std::string_view(tail_);
  }

 private:
  std::string_view bytes_;
  std::string tail_;  // the partial last record, padded
};

// The record of a country file's prefix, Azimuth and Distance blank.
std::string RecordOf(const CountryPrefix& r);
void AppendRecord(std::string& bytes, const CountryPrefix& r);

// The fields of a record, unpadded: RecordOf(PrefixOf(image)) is image for
// every record a country file gives.
CountryPrefix PrefixOf(std::string_view image);

}  // namespace tools
