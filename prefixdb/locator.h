// SPDX-License-Identifier: GPL-3.0-or-later
// Distance and beam heading between two Maidenhead (QTH) locators on an
// oblate earth. Every quantity is held in single precision, as the stored
// figures of the prefix file were always computed.
//
// Method: each locator stands for the centre of its field, square or
// subsquare. The angular distance and the starting heading come from the
// great circle between the two centres on a sphere (the spherical law of
// cosines); the distance is that angle times the earth's radius along the
// path: the mean, over four points in the middle of each quarter of the
// path, of the ellipsoid's radius of curvature in the path's direction
// there (IAU 1976 ellipsoid, a = 6378.14 km, b = 6356.755 km), less a
// correction close to the antipode.
//
// Units: distance in whole kilometres, rounded half up (0 .. 20004);
// heading in whole degrees clockwise from true north, rounded half up (0 ..
// 360: a heading just west of north stays 360). The heading is 0 for a
// place to itself and wherever the distance is under 0.5 km or over
// 20003.5 km.
//
// Domain: 2, 4 or 6 characters after trailing blanks are dropped: field
// letters A..R, square digits 0..9, subsquare letters A..X, upper case
// only; anything else is an error code, not a result.
//
// Accuracy, against the exact geodesic on WGS84 between the same centres
// (200,000 random pairs, those closer than 1 km left out; docs/
// MEASUREMENTS.md): distance 0.45 km off on average, 5.2 km at most, the
// rounding to whole kilometres included; heading 0.26 degrees off on
// average, up to 37 degrees only for nearly antipodal pairs, where every
// heading is nearly right.
#pragma once

#include <cstdint>
#include <string_view>

namespace prefixdb {

// Error codes: 0 both valid; 1..3 the from locator (length or field
// letters, square digits, subsquare letters); 4..6 the same for the to
// locator. The from locator is checked completely first. distance and
// azimuth are written only when the code is 0.
void LocatorDistanceAzimuth(std::string_view fromLocator, std::string_view toLocator, int16_t& distance,
                            int16_t& azimuth, int16_t& errorCode);

// The from locator of many pairs, checked and placed once: the same
// results as the call above with its text.
struct FromLocator {
  int error = 0;  // 0, or the code 1..3
  float longitude = 0, latitude = 0;
  int row = 0;  // the latitude's row in the table of sines and cosines
};
FromLocator PrepareFromLocator(std::string_view fromLocator);
void LocatorDistanceAzimuth(const FromLocator& from, std::string_view toLocator, int16_t& distance, int16_t& azimuth,
                            int16_t& errorCode);

// One locator as the centre of its field, square or subsquare, in degrees
// (west and south negative). Returns 0 or the local code 1..3.
int ParseLocator(std::string_view locator, float& longitude, float& latitude);

}  // namespace prefixdb
