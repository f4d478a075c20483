// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/locator.h"

#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

using prefixdb::LocatorDistanceAzimuth;

struct Path {
  const char* from;
  const char* to;
  int distance;
  int azimuth;
};

// Known results of the single-precision method, including the quantised
// short paths and a heading that rounds up to 360 instead of 0.
TEST(LocatorDistanceAzimuth, KnownPaths) {
  const Path cases[] = {
      {"JO22", "JO22", 0, 0},       {"JO22", "JO32", 136, 89},   {"JO22", "JN22", 1112, 180},
      {"JO22", "IO91", 427, 257},   {"JO22", "FN31", 5759, 291}, {"FN31", "JO22", 5759, 49},
      {"JO22", "PM95", 9288, 36},   {"JO22", "QF56", 16582, 66}, {"JO", "KO", 1276, 82},
      {"JJ", "AI", 20004, 0},        // field centres exactly antipodal
      {"JO22AB", "JO22AC", 4, 0},    // double precision would give 5
      {"JO22", "JO22MM", 3, 42},     // square and subsquare centres differ
      {"JO22", "JO24LT", 257, 360},  // just west of north: not reduced
      {"JO22  ", "JO32", 136, 89},   // trailing blanks are dropped
      {"JO22", "JO32  ", 136, 89},
  };
  for (const Path& c : cases) {
    int16_t d = -1, a = -1, e = -1;
    LocatorDistanceAzimuth(c.from, c.to, d, a, e);
    EXPECT_EQ(e, 0) << c.from << " -> " << c.to;
    EXPECT_EQ(d, c.distance) << c.from << " -> " << c.to;
    EXPECT_EQ(a, c.azimuth) << c.from << " -> " << c.to;
  }
}

// Single precision rounds cos 0 just below 1 for about one square in
// eight; the distance from a place to itself must still be 0 and 0.
TEST(LocatorDistanceAzimuth, EveryPlaceToItselfIsZero) {
  int checked = 0;
  for (char f1 = 'A'; f1 <= 'R'; ++f1)
    for (char f2 = 'A'; f2 <= 'R'; ++f2) {
      const std::string field{f1, f2};
      for (int s = 0; s < 100; s += 7) {
        const std::string square = field + char('0' + s / 10) + char('0' + s % 10);
        const std::string sub = square + char('A' + s % 24) + char('X' - s % 24);
        for (const std::string& loc : {field, square, sub}) {
          int16_t d = -1, a = -1, e = -1;
          LocatorDistanceAzimuth(loc, loc, d, a, e);
          ASSERT_EQ(e, 0) << loc;
          EXPECT_EQ(d, 0) << loc;
          EXPECT_EQ(a, 0) << loc;
          ++checked;
        }
      }
    }
  EXPECT_GT(checked, 4000);
  // The same point written differently is the same point.
  int16_t d = -1, a = -1, e = -1;
  LocatorDistanceAzimuth("AE", "AE  ", d, a, e);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(a, 0);
}

struct Invalid {
  const char* from;
  const char* to;
  int code;
};

TEST(LocatorDistanceAzimuth, InvalidLocatorsGiveCodeAndLeaveResults) {
  const Invalid cases[] = {
      {"JO2", "JO22", 1},
      {"", "JO22", 1},
      {"      ", "JO22", 1},
      {"JO22A", "JO22", 1},
      {"JO22ABC", "JO22", 1},
      {" JO22", "JO22", 1},
      {"JS22", "JO22", 1},
      {"SO22", "JO22", 1},
      {"jo22", "JO22", 1},
      {"J@22", "JO22", 1},
      {"JO2A", "JO22", 2},
      {"JOA2", "JO22", 2},
      {"JO22ab", "JO22", 3},
      {"JO22AY", "JO22", 3},
      {"JO22YA", "JO22", 3},
      {"JO22", "jo22", 4},
      {"JO22", "", 4},
      {"JO22", "JO2", 4},
      {"JO22", "JO2:", 5},
      {"JO22", "JO22A@", 6},
      {"JO22", "JO22Ax", 6},
      // The from locator is checked completely before the to locator.
      {"JO22ab", "jo22", 3},
      {"JO2", "", 1},
      {"JO2A", "JO22AY", 2},
      // Characters above 127 are outside every range.
      {"\x8e"
       "O22",
       "JO22", 1},
      {"JO22",
       "JO22\x8e"
       "A",
       6},
  };
  for (const Invalid& c : cases) {
    int16_t d = -7, a = -7, e = -1;
    LocatorDistanceAzimuth(c.from, c.to, d, a, e);
    EXPECT_EQ(e, c.code) << "'" << c.from << "' -> '" << c.to << "'";
    EXPECT_EQ(d, -7);
    EXPECT_EQ(a, -7);
  }
  // The error code is reset on success.
  int16_t d = 0, a = 0, e = 9;
  LocatorDistanceAzimuth("JO22", "JO32", d, a, e);
  EXPECT_EQ(e, 0);
}

// The method against an exact geodesic on the same ellipsoid, between the
// same locator centres: the bands of error the method is known to accept.
TEST(LocatorDistanceAzimuth, ErrorsAgainstExactGeodesicStayBounded) {
  const double a = 6378140.0, b = 6356755.0;
  const GeographicLib::Geodesic geodesic(a, (a - b) / a);
  struct Band {
    double upTo;        // km, exact distance
    double maxKm;       // largest distance error, km
    double maxDegrees;  // largest heading error (negative: not checked)
    int seen;
  };
  Band bands[] = {
      {10, 3.0, -1, 0},  // quantised by the float cosine; heading meaningless
      {100, 1.0, 10.0, 0},  {1000, 0.75, 1.5, 0}, {18000, 2.5, 1.5, 0},
      {19500, 2.0, 4.5, 0}, {20100, 6.0, -1, 0},  // near the antipode every heading is nearly right
  };
  std::mt19937 rng(20240607);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto locator = [&] {
    return std::string{char('A' + pick(18)), char('A' + pick(18)), char('0' + pick(10)),
                       char('0' + pick(10)), char('A' + pick(24)), char('A' + pick(24))};
  };
  for (int i = 0; i < 60000; ++i) {
    const std::string from = locator();
    std::string to = locator();
    if (i % 3 == 1) to = from.substr(0, 4) + to.substr(4);  // within a square
    if (i % 3 == 2) to = from.substr(0, 2) + to.substr(2);  // within a field
    int16_t d = 0, az = 0, e = -1;
    LocatorDistanceAzimuth(from, to, d, az, e);
    ASSERT_EQ(e, 0);
    float lon1, lat1, lon2, lat2;
    prefixdb::ParseLocator(from, lon1, lat1);
    prefixdb::ParseLocator(to, lon2, lat2);
    double s12, azi1, azi2;
    geodesic.Inverse(lat1, lon1, lat2, lon2, s12, azi1, azi2);
    s12 /= 1000.0;
    Band* band = std::find_if(std::begin(bands), std::end(bands), [&](const Band& x) { return s12 <= x.upTo; });
    ASSERT_NE(band, std::end(bands));
    ++band->seen;
    EXPECT_LE(std::fabs(d - s12), band->maxKm) << from << " -> " << to << " exact " << s12;
    if (band->maxDegrees >= 0 && from != to) {
      EXPECT_LE(std::fabs(std::remainder(az - azi1, 360.0)), band->maxDegrees)
          << from << " -> " << to << " exact " << azi1;
    }
    EXPECT_GE(az, 0);
    EXPECT_LE(az, 360);
  }
  for (const Band& band : bands) EXPECT_GT(band.seen, 0) << "band up to " << band.upTo;
}

}  // namespace
