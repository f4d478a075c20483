// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/station.h"

#include <algorithm>

#include "common/chain.h"

namespace common {

StationFields SplitStationRecord(std::string_view plain) {
  StationFields fields;
  size_t pos = 0;
  for (int i = 0; i < kStationFields && pos < plain.size(); ++i) {
    size_t width = size_t(kStationFieldWidths[size_t(i)]);
    fields[size_t(i)] = std::string(plain.substr(pos, width));
    pos += width;
  }
  return fields;
}

std::string JoinStationRecord(const StationFields& fields) {
  std::string plain;
  for (int i = 0; i < kStationFields; ++i) {
    std::string f = fields[size_t(i)].substr(0, size_t(kStationFieldWidths[size_t(i)]));
    f.resize(size_t(kStationFieldWidths[size_t(i)]), ' ');
    plain += f;
  }
  return plain;
}

std::string MakeStationBytes(const StationFields& fields, int dateFormat, int language) {
  std::string bytes = JoinStationRecord(fields);
  EncodeChain(bytes);
  bytes += char(uint8_t(dateFormat));
  bytes += char(uint8_t(language));
  return bytes;
}

}  // namespace common
