// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry against a second, plain implementation of the method that
// locator.h describes, kept here as the oracle: every named quantity a
// float, the constants worked out on each call, the sines and cosines of
// each latitude computed afresh, the path points one after the other.
// locator.cpp arranges the same operations for speed (a table of the
// latitudes' sines and cosines, the four path points side by side, the
// from locator placed once), and must give the very same figures for every
// pair.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "prefixdb/locator.h"

namespace {

struct Degrees {
  float lon = 0, lat = 0;
};

// 0 or the local code 1..3.
int Convert(std::string loc, Degrees& p) {
  while (!loc.empty() && loc.back() == ' ') loc.pop_back();
  if (loc.size() != 2 && loc.size() != 4 && loc.size() != 6) return 1;
  const auto c = [&](size_t i) { return int(static_cast<unsigned char>(loc[i])); };
  if (c(0) < 'A' || c(0) > 'R' || c(1) < 'A' || c(1) > 'R') return 1;
  float lon = float(20 * (c(0) - 'A') - 180);
  float lat = float(10 * (c(1) - 'A') - 90);
  if (loc.size() == 2) {
    p = {lon + 10.0f, lat + 5.0f};
    return 0;
  }
  if (c(2) < '0' || c(2) > '9' || c(3) < '0' || c(3) > '9') return 2;
  lon = lon + float(2 * (c(2) - '0'));
  lat = lat + float(c(3) - '0');
  if (loc.size() == 4) {
    p = {lon + 1.0f, lat + 0.5f};
    return 0;
  }
  if (c(4) < 'A' || c(4) > 'X' || c(5) < 'A' || c(5) > 'X') return 3;
  const float dLon = (float(c(4) - 'A') + 0.5f) / 12.0f;
  const float dLat = (float(c(5) - 'A') + 0.5f) / 24.0f;
  p = {lon + dLon, lat + dLat};
  return 0;
}

void Steps(const std::string& from, const std::string& to, int16_t& distance, int16_t& azimuth, int16_t& error) {
  // The earth's constants: the ellipsoid's axes, the mean radii the path
  // is averaged between, and the two correction terms near the antipode.
  const float a = 6378.14f, b = 6356.755f, k1 = 0.014f, k2 = 1.8f, n = 4.0f;
  const float halfPi = std::atan(1.0f) * 2.0f;
  const float pi = halfPi * 2.0f;
  const float twoPi = pi * 2.0f;
  const float rad = halfPi / 90.0f;
  const float a2 = a * a, b2 = b * b;
  const float q = 1.0f + (a2 - b2) / b2;
  const float ab = std::sqrt(q);
  const float c = a2 / b;
  const float r = c * ((1.0f / ab) / q + 1.0f) / 2.0f;
  const float cR = c - r;
  const float mN = (c + a) / 2.0f;
  const float dN = c - mN;
  const float p = pi * (2.0f * r / a - 1.0f);
  const float aR = a - r;
  const float wRoot = twoPi * (1.0f - r / a);
  const float w = wRoot * wRoot;
  const auto arcCos = [&](float& x) {
    if (x >= 1.0f) {
      x = 1.0f;
      return 0.0f;
    }
    if (x <= -1.0f) {
      x = -1.0f;
      return pi;
    }
    const float root = std::sqrt(1.0f - x * x);
    const float t = std::atan(x / root);
    return halfPi - t;
  };

  // Both locators to radians at their square's centre (the same place:
  // distance and azimuth 0).
  error = 0;
  Degrees one, two;
  if (int e = Convert(from, one)) {
    error = int16_t(e);
    return;
  }
  if (int e = Convert(to, two)) {
    error = int16_t(e + 3);
    return;
  }
  if (one.lon == two.lon && one.lat == two.lat) {  // the same place
    distance = 0;
    azimuth = 0;
    return;
  }
  const float lambda1 = one.lon * rad, phi1 = one.lat * rad;
  const float lambda2 = two.lon * rad, phi2 = two.lat * rad;

  // The great-circle angle between the two points and the azimuth of the
  // path at the start.
  const float dLambda = lambda2 - lambda1;
  const float s1 = std::sin(phi1), s2 = std::sin(phi2);
  const float c1 = std::cos(phi1), c2 = std::cos(phi2);
  const float cDelta = std::cos(dLambda);
  float x = s2 * s1 + c1 * c2 * cDelta;
  const float d = arcCos(x);
  float cAlpha = 0.0f;
  if (std::fabs(x) < 1.0f) {
    const float root = std::sqrt(1.0f - x * x);
    cAlpha = (c1 * s2 - s1 * c2 * cDelta) / root;
  }
  float alpha = arcCos(cAlpha);

  // The mean radius of curvature along the path, sampled at four points.
  const float h = d / n;
  float s = -h / 2.0f;
  float sum = 0.0f;
  for (int k = 1; k <= 4; ++k) {
    s = s + h;
    float y = s1 * std::cos(s) + c1 * std::sin(s) * cAlpha;
    const float theta = arcCos(y);
    float sk = 0.0f;
    if (theta != 0.0f) sk = std::sin(alpha) * c1 / std::sin(theta);
    float alphaK = halfPi * sk;
    if (std::fabs(sk) < 1.0f) {
      const float root = std::sqrt(1.0f - sk * sk);
      alphaK = std::atan(sk / root);
    }
    const float qk = std::cos(2.0f * theta);
    const float m = qk * cR + r;
    const float nk = qk * dN + mN;
    sum = sum + (nk + m) / 2.0f + ((m - nk) / 2.0f) * std::cos(2.0f * alphaK);
  }
  const float rBar = sum / n;

  // The distance from that radius with the corrections for long paths,
  // and the azimuth turned to the west half when the path goes that way.
  float corr = 0.0f;
  if (d - p > 0.0f) {
    const float e = d - p;
    corr = e * e * (rBar - r) / w;
  }
  const float sE = std::sin((a - rBar) * pi / aR);
  const float t = (1.0f - sE * k1) * p;
  if (d > t) {
    const float root = std::sqrt((pi - d) / (pi - t));
    corr = corr + sE * k2 * std::sin(pi * root);
  }
  const float dist = (rBar - corr) * d;
  if (dist < 0.5f || dist > 20003.5f) {
    alpha = 0.0f;
  } else if ((pi - std::fabs(dLambda)) * dLambda < 0.0f) {
    alpha = twoPi - alpha;
  }
  distance = int16_t(dist + 0.5f);
  azimuth = int16_t(alpha / rad + 0.5f);
}

std::string Locator(std::mt19937& rng, int length) {
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  std::string loc{char('A' + pick(18)), char('A' + pick(18))};
  if (length >= 4) loc += {char('0' + pick(10)), char('0' + pick(10))};
  if (length >= 6) loc += {char('A' + pick(24)), char('A' + pick(24))};
  return loc;
}

// Random pairs of every length, pairs within one square or field, and
// pairs near the antipode, where the two corrections come in.
TEST(LocatorSteps, SameFiguresAsTheWrittenSteps) {
  std::mt19937 rng(17);
  int differing = 0;
  for (int i = 0; i < 300000 && differing < 10; ++i) {
    const int lengths[] = {2, 4, 6};
    std::string from = Locator(rng, lengths[rng() % 3]);
    std::string to = Locator(rng, lengths[rng() % 3]);
    if (i % 5 == 1 && from.size() == 6 && to.size() == 6) to = from.substr(0, 4) + to.substr(4);
    if (i % 5 == 2 && to.size() >= 4) to = from.substr(0, 2) + to.substr(2);
    if (i % 5 == 3) {
      // Near the antipode of from: fields 9 across and 9 up (mirrored).
      std::string anti = from;
      anti[0] = char('A' + (from[0] - 'A' + 9) % 18);
      anti[1] = char('A' + 17 - (from[1] - 'A'));
      if (anti.size() >= 4) anti[3] = char('9' - (from[3] - '0'));
      to = anti;
      if (to.size() == 6) to[4] = char('A' + rng() % 24), to[5] = char('A' + rng() % 24);
    }
    int16_t d1 = -1, a1 = -1, e1 = -1, d2 = -1, a2 = -1, e2 = -1;
    prefixdb::LocatorDistanceAzimuth(from, to, d1, a1, e1);
    Steps(from, to, d2, a2, e2);
    ASSERT_EQ(e1, 0);
    ASSERT_EQ(e2, 0);
    if (d1 != d2 || a1 != a2) {
      ++differing;
      ADD_FAILURE() << from << " -> " << to << ": " << d1 << " km " << a1 << " deg, the steps give " << d2 << " km "
                    << a2 << " deg";
    }
  }
}

// Every pair of fields, and one square and one subsquare to every square
// and to every subsquare latitude: each latitude a locator can stand for.
TEST(LocatorSteps, EveryFieldPairAndEveryLatitude) {
  std::vector<std::string> fields, squares, latitudes;
  for (char a = 'A'; a <= 'R'; ++a)
    for (char b = 'A'; b <= 'R'; ++b) {
      fields.push_back({a, b});
      for (char x = '0'; x <= '9'; ++x)
        for (char y = '0'; y <= '9'; ++y) {
          squares.push_back({a, b, x, y});
          if (a == 'K')
            for (char sub = 'A'; sub <= 'X'; ++sub)
              latitudes.push_back({a, b, x, y, char('A' + (sub - 'A') * 7 % 24), sub});
        }
    }
  int differing = 0;
  const auto check = [&](const std::string& from, const std::string& to) {
    int16_t d1 = -1, a1 = -1, e1 = -1, d2 = -1, a2 = -1, e2 = -1;
    prefixdb::LocatorDistanceAzimuth(from, to, d1, a1, e1);
    Steps(from, to, d2, a2, e2);
    if ((d1 != d2 || a1 != a2 || e1 != e2) && ++differing <= 10)
      ADD_FAILURE() << from << " -> " << to << ": " << d1 << " km " << a1 << " deg, the steps give " << d2 << " km "
                    << a2 << " deg";
  };
  for (const std::string& from : fields)
    for (const std::string& to : fields) check(from, to);
  for (const std::string& from : {std::string("JO22"), std::string("QF56XA")}) {
    for (const std::string& to : squares) check(from, to);
    for (const std::string& to : latitudes) {
      check(from, to);
      check(to, from);
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
