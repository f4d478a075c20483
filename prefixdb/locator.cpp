// SPDX-License-Identifier: GPL-3.0-or-later
// Each named quantity is a float, each operation is done in float and the
// float overloads of the maths functions are used: the short-path results
// (JO22 to JO22 is 0 km, JO22AB to JO22AC is 4 km) depend on the cosine of
// the angular distance being rounded to single precision. This unit is
// compiled without contraction of multiply-adds (see CMakeLists.txt).
#include "prefixdb/locator.h"

#include <cmath>
#include <string>

namespace prefixdb {
namespace {

// The earth: the IAU 1976 reference ellipsoid, km.
constexpr float kEquatorialRadius = 6378.14f;
constexpr float kPolarRadius = 6356.755f;
// Near the antipode: how far before it the ripple correction sets in (a
// fraction of the onset angle, by the path radius), and its height, km.
constexpr float kRippleOnsetFactor = 0.014f;
constexpr float kRippleHeight = 1.8f;
// The path radius is the mean over this many points of the path.
constexpr float kPathPoints = 4.0f;
// Outside these distances, km, the heading is given as 0: too close for a
// direction, or so near the antipode that every direction is the path.
constexpr float kLeastHeadedDistance = 0.5f;
constexpr float kGreatestHeadedDistance = 20003.5f;

// The derived constants, in the order and rounding of their definition;
// they depend on nothing but the fixed numbers, so they are worked out once.
struct Constants {
  float halfPi, pi, twoPi;
  float radiansPerDegree;
  float axisRatioSquared;  // (a / b)^2
  float axisRatio;         // a / b
  float poleRadius;        // a^2 / b: the radius of curvature at the poles
  // The meridian's radius of curvature as meanMeridian + swingMeridian x
  // cos 2 theta (theta the colatitude), the prime vertical's as meanNormal +
  // swingNormal x cos 2 theta: each the mean of its pole and equator values
  // and half their difference.
  float meanMeridian, swingMeridian;
  float meanNormal, swingNormal;
  float antipodeOnset;    // the angular distance where the antipode correction starts
  float equatorLessMean;  // a - meanMeridian
  float antipodeScale;    // (2 pi (1 - meanMeridian / a))^2
};

Constants MakeConstants() {
  Constants k{};
  k.halfPi = std::atan(1.0f) * 2.0f;
  k.pi = k.halfPi * 2.0f;
  k.twoPi = k.pi * 2.0f;
  k.radiansPerDegree = k.halfPi / 90.0f;
  const float a2 = kEquatorialRadius * kEquatorialRadius;
  const float b2 = kPolarRadius * kPolarRadius;
  k.axisRatioSquared = 1.0f + (a2 - b2) / b2;
  k.axisRatio = std::sqrt(k.axisRatioSquared);
  k.poleRadius = a2 / kPolarRadius;
  k.meanMeridian = k.poleRadius * ((1.0f / k.axisRatio) / k.axisRatioSquared + 1.0f) / 2.0f;
  k.swingMeridian = k.poleRadius - k.meanMeridian;
  k.meanNormal = (k.poleRadius + kEquatorialRadius) / 2.0f;
  k.swingNormal = k.poleRadius - k.meanNormal;
  k.antipodeOnset = k.pi * (2.0f * k.meanMeridian / kEquatorialRadius - 1.0f);
  k.equatorLessMean = kEquatorialRadius - k.meanMeridian;
  const float t = k.twoPi * (1.0f - k.meanMeridian / kEquatorialRadius);
  k.antipodeScale = t * t;
  return k;
}

const Constants kC = MakeConstants();

// Arc cosine through the arc tangent; x is clamped to -1..1 in place, and
// the clamped value is what the caller tests afterwards.
[[gnu::always_inline]] inline float ClampedArcCos(float& x) {
  if (x >= 1.0f) {
    x = 1.0f;
    return 0.0f;
  }
  if (x <= -1.0f) {
    x = -1.0f;
    return kC.pi;
  }
  const float root = std::sqrt(1.0f - x * x);
  return kC.halfPi - std::atan(x / root);
}

constexpr int kFieldRows = 18, kSquareRows = 180, kSubsquareRows = 4320;
constexpr int kLatitudeRows = kFieldRows + kSquareRows + kSubsquareRows;

bool InRange(unsigned char ch, char first, char last) {
  return ch >= static_cast<unsigned char>(first) && ch <= static_cast<unsigned char>(last);
}

// A locator as its centre, and the number of its latitude row among all
// the latitudes a locator can stand for (fields, squares, subsquares).
int ParseLocator(std::string_view locator, float& longitude, float& latitude, int& row) {
  size_t length = locator.size();
  while (length > 0 && locator[length - 1] == ' ') --length;
  if (length != 2 && length != 4 && length != 6) return 1;
  const auto ch = [&](size_t i) { return static_cast<unsigned char>(locator[i]); };
  if (!InRange(ch(0), 'A', 'R') || !InRange(ch(1), 'A', 'R')) return 1;
  float lon = static_cast<float>(20 * (ch(0) - 'A') - 180);
  float lat = static_cast<float>(10 * (ch(1) - 'A') - 90);
  if (length == 2) {
    longitude = lon + 10.0f;
    latitude = lat + 5.0f;
    row = ch(1) - 'A';
    return 0;
  }
  if (!InRange(ch(2), '0', '9') || !InRange(ch(3), '0', '9')) return 2;
  lon = lon + static_cast<float>(2 * (ch(2) - '0'));
  lat = lat + static_cast<float>(ch(3) - '0');
  const int square = (ch(1) - 'A') * 10 + (ch(3) - '0');
  if (length == 4) {
    longitude = lon + 1.0f;
    latitude = lat + 0.5f;
    row = kFieldRows + square;
    return 0;
  }
  if (!InRange(ch(4), 'A', 'X') || !InRange(ch(5), 'A', 'X')) return 3;
  longitude = lon + (static_cast<float>(ch(4) - 'A') + 0.5f) / 12.0f;
  latitude = lat + (static_cast<float>(ch(5) - 'A') + 0.5f) / 24.0f;
  row = kFieldRows + kSquareRows + square * 24 + (ch(5) - 'A');
  return 0;
}

// Sine and cosine of every latitude a locator can stand for, worked out
// once with the same operations as on each call.
struct LatitudeRows {
  float sine[kLatitudeRows];
  float cosine[kLatitudeRows];
};

LatitudeRows MakeLatitudeRows() {
  LatitudeRows t{};
  for (char f = 'A'; f <= 'R'; ++f)
    for (int sq = 0; sq < 10; ++sq)
      for (char sub = 'A'; sub <= 'X'; ++sub) {
        const std::string forms[] = {std::string{'A', f}, std::string{'A', f, '0', char('0' + sq)},
                                     std::string{'A', f, '0', char('0' + sq), 'A', sub}};
        for (const std::string& loc : forms) {
          float lon, lat;
          int row;
          ParseLocator(loc, lon, lat, row);
          const float phi = lat * kC.radiansPerDegree;
          t.sine[row] = std::sin(phi);
          t.cosine[row] = std::cos(phi);
        }
      }
  return t;
}

const LatitudeRows kRows = MakeLatitudeRows();

// The great circle from a place to another on the unit sphere.
struct GreatCircle {
  float d;       // angular distance, radians
  float alpha;   // heading at the start, 0..pi from north (east or west decided by the caller)
  float cAlpha;  // its cosine, clamped to -1..1
};

// rows: the latitude rows of the two places; dLambda: the second's
// longitude less the first's, radians.
GreatCircle GreatCircleBetween(int row1, int row2, float dLambda) {
  const float s1 = kRows.sine[row1], s2 = kRows.sine[row2];
  const float c1 = kRows.cosine[row1], c2 = kRows.cosine[row2];
  const float cDelta = std::cos(dLambda);
  float x = s2 * s1 + c1 * c2 * cDelta;
  GreatCircle path;
  path.d = ClampedArcCos(x);
  path.cAlpha = 0.0f;
  if (std::fabs(x) < 1.0f) path.cAlpha = (c1 * s2 - s1 * c2 * cDelta) / std::sqrt(1.0f - x * x);
  path.alpha = ClampedArcCos(path.cAlpha);
  return path;
}

// The earth's radius along the path: the mean of its radius of curvature
// in the path's direction at four points, one in the middle of each
// quarter. s1, c1: sine and cosine of the start's latitude. The four points
// are independent of each other, so each step is taken for all four before
// the next: the same operations on the same values, in an order that lets
// them overlap. Only the sum runs in point order.
float PathRadius(const GreatCircle& path, float s1, float c1) {
  const float h = path.d / kPathPoints;
  float s[4];
  s[0] = -h / 2.0f + h;
  for (int k = 1; k < 4; ++k) s[k] = s[k - 1] + h;
  float theta[4], alphaK[4];
  for (int k = 0; k < 4; ++k) {
    float y = s1 * std::cos(s[k]) + c1 * std::sin(s[k]) * path.cAlpha;
    theta[k] = ClampedArcCos(y);
  }
  const float sinAlpha = std::sin(path.alpha);
  for (int k = 0; k < 4; ++k) {
    float sk = 0.0f;
    if (theta[k] != 0.0f) sk = sinAlpha * c1 / std::sin(theta[k]);
    alphaK[k] = kC.halfPi * sk;
    if (std::fabs(sk) < 1.0f) alphaK[k] = std::atan(sk / std::sqrt(1.0f - sk * sk));
  }
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float q = std::cos(2.0f * theta[k]);
    const float m = q * kC.swingMeridian + kC.meanMeridian;
    const float n = q * kC.swingNormal + kC.meanNormal;
    sum = sum + (n + m) / 2.0f + ((m - n) / 2.0f) * std::cos(2.0f * alphaK[k]);
  }
  return sum / kPathPoints;
}

// What comes off the path radius near the antipode, km: a quadratic term
// past the onset, and a ripple shortly before the antipode itself.
float AntipodeCorrection(float d, float rBar) {
  float corr = 0.0f;
  if (d - kC.antipodeOnset > 0.0f) {
    const float e = d - kC.antipodeOnset;
    corr = e * e * (rBar - kC.meanMeridian) / kC.antipodeScale;
  }
  const float sRipple = std::sin((kEquatorialRadius - rBar) * kC.pi / kC.equatorLessMean);
  const float t = (1.0f - sRipple * kRippleOnsetFactor) * kC.antipodeOnset;
  if (d > t) corr = corr + sRipple * kRippleHeight * std::sin(kC.pi * std::sqrt((kC.pi - d) / (kC.pi - t)));
  return corr;
}

}  // namespace

int ParseLocator(std::string_view locator, float& longitude, float& latitude) {
  int row;
  return ParseLocator(locator, longitude, latitude, row);
}

FromLocator PrepareFromLocator(std::string_view fromLocator) {
  FromLocator from;
  from.error = ParseLocator(fromLocator, from.longitude, from.latitude, from.row);
  return from;
}

void LocatorDistanceAzimuth(std::string_view fromLocator, std::string_view toLocator, int16_t& distance,
                            int16_t& azimuth, int16_t& errorCode) {
  LocatorDistanceAzimuth(PrepareFromLocator(fromLocator), toLocator, distance, azimuth, errorCode);
}

void LocatorDistanceAzimuth(const FromLocator& from, std::string_view toLocator, int16_t& distance, int16_t& azimuth,
                            int16_t& errorCode) {
  errorCode = 0;
  const float lon1 = from.longitude, lat1 = from.latitude;
  float lon2 = 0, lat2 = 0;
  int row2 = 0;
  if (from.error != 0) {
    errorCode = static_cast<int16_t>(from.error);
    return;
  }
  if (int e = ParseLocator(toLocator, lon2, lat2, row2); e != 0) {
    errorCode = static_cast<int16_t>(e + 3);
    return;
  }
  // A place to itself: in single precision the cosine of a zero angle can
  // round just below 1 and leave a few kilometres and a heading of 90.
  if (lon1 == lon2 && lat1 == lat2) {
    distance = 0;
    azimuth = 0;
    return;
  }
  const float dLambda = lon2 * kC.radiansPerDegree - lon1 * kC.radiansPerDegree;
  const GreatCircle path = GreatCircleBetween(from.row, row2, dLambda);
  const float rBar = PathRadius(path, kRows.sine[from.row], kRows.cosine[from.row]);
  const float dist = (rBar - AntipodeCorrection(path.d, rBar)) * path.d;

  float alpha = path.alpha;
  if (dist < kLeastHeadedDistance || dist > kGreatestHeadedDistance) {
    alpha = 0.0f;
  } else if ((kC.pi - std::fabs(dLambda)) * dLambda < 0.0f) {
    alpha = kC.twoPi - alpha;
  }
  // Integer parts, rounded half up; 360 stays 360.
  distance = static_cast<int16_t>(dist + 0.5f);
  azimuth = static_cast<int16_t>(alpha / kC.radiansPerDegree + 0.5f);
}

}  // namespace prefixdb
