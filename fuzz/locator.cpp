// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: locator parsing and the distance and heading between two
// locators. Input: from locator, a zero byte, to locator. A good locator's
// centre lies on the earth, a six-character one is the locator of its own
// centre, the error code names the first bad locator, and every distance
// and heading is within the earth's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "prefixdb/locator.h"
#include "tools/country_file.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

int Parse(std::string_view loc) {
  float lon = 999, lat = 999;
  const int code = prefixdb::ParseLocator(loc, lon, lat);
  Require(code >= 0 && code <= 3);
  if (code != 0) return code;
  Require(lon > -180 && lon < 180 && lat > -90 && lat < 90);
  std::string_view trimmed = loc.substr(0, loc.find_last_not_of(' ') + 1);
  if (trimmed.size() == 6) Require(tools::LocatorOf(lat, lon) == trimmed);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t zero = in.find('\0');
  const std::string_view from = in.substr(0, zero);
  const std::string_view to = zero == std::string_view::npos ? std::string_view() : in.substr(zero + 1);
  const int fromCode = Parse(from), toCode = Parse(to);

  int16_t distance = -1, azimuth = -1, code = -1;
  prefixdb::LocatorDistanceAzimuth(from, to, distance, azimuth, code);
  Require(code == (fromCode != 0 ? fromCode : toCode != 0 ? toCode + 3 : 0));
  if (code != 0) {
    Require(distance == -1 && azimuth == -1);  // left as they were
    return 0;
  }
  Require(distance >= 0 && distance <= 20004 && azimuth >= 0 && azimuth <= 360);
  int16_t back = -1, backAzimuth = -1, backCode = -1;
  prefixdb::LocatorDistanceAzimuth(to, from, back, backAzimuth, backCode);
  Require(backCode == 0 && back >= 0 && back <= 20004);
  if (from == to) Require(distance == 0 && azimuth == 0);
  return 0;
}
