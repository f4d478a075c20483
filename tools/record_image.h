// SPDX-License-Identifier: GPL-3.0-or-later
// A prefix list's records as the 46 bytes the prefix file holds: built
// from a country file's prefix, split from a file, read field by field.
#pragma once

#include <cstddef>
#include <string>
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

std::string FieldOf(const std::string& image, const RecordField& f);

// The field without its padding (left: a left-aligned field).
std::string Unpadded(const std::string& value, bool left);

// The record of a country file's prefix, Azimuth and Distance blank.
std::string RecordOf(const CountryPrefix& r);

}  // namespace tools
