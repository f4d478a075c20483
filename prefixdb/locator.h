// SPDX-License-Identifier: GPL-3.0-or-later
// Distance and beam heading between two Maidenhead (QTH) locators on an
// oblate earth. Every quantity is held in single precision, as the stored
// figures of the prefix file were always computed.
#pragma once

#include <cstdint>
#include <string_view>

namespace prefixdb {

// Error codes: 0 both valid; 1..3 the from locator (length or field
// letters, square digits, subsquare letters); 4..6 the same for the to
// locator. The from locator is checked completely first. distance and
// azimuth are written only when the code is 0.
void LocatorDistanceAzimuth(std::string_view fromLocator, std::string_view toLocator,
                            int16_t& distance, int16_t& azimuth, int16_t& errorCode);

// The from locator of many pairs, checked and placed once: the same
// results as the call above with its text.
struct FromLocator {
  int error = 0;  // 0, or the code 1..3
  float longitude = 0, latitude = 0;
  int row = 0;  // the latitude's row in the table of sines and cosines
};
FromLocator PrepareFromLocator(std::string_view fromLocator);
void LocatorDistanceAzimuth(const FromLocator& from, std::string_view toLocator, int16_t& distance,
                            int16_t& azimuth, int16_t& errorCode);

// One locator as the centre of its field, square or subsquare, in degrees
// (west and south negative). Returns 0 or the local code 1..3.
int ParseLocator(std::string_view locator, float& longitude, float& latitude);

}  // namespace prefixdb
