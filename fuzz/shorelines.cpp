// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the binned shoreline layout and the map drawn from it.
// Input (little-endian, missing bytes read as zero): bin size choice,
// piece count, point count, centre choice, the number of bins given, then
// per given bin its index, first piece and piece count; per piece its
// packed word and first point; per point its two 16-bit offsets. A layout
// is refused or gives pieces of two or more points inside their bins, and
// every page drawn from it has its coastlines on the page.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/coastlines.h"
#include "tools/map.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i, ++at)
      if (at < size) v |= uint32_t(data[at]) << (8 * i);
    return v;
  }
};

// The page's coastline paths: every figure a finite number, every point
// on the page.
void CheckCoastPaths(const std::string& svg) {
  const std::string open = "<path fill=\"none\" stroke=\"#888888\"";
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t d = svg.find("d=\"", at) + 3, end = svg.find('"', d);
    Require(end != std::string::npos);
    double x = 0, y = 0;
    const char* p = svg.c_str() + d;
    const char* stop = svg.c_str() + end;
    while (p < stop) {
      const char c = *p++;
      if (c != 'M' && c != 'l') continue;
      char* next = nullptr;
      const double a = std::strtod(p, &next);
      const double b = std::strtod(next, &next);
      Require(std::isfinite(a) && std::isfinite(b));
      p = next;
      x = c == 'M' ? a : x + a;
      y = c == 'M' ? b : y + b;
      Require(x >= 0 && x <= 210 && y >= 0 && y <= 297);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  Reader in{data, size};
  tools::BinnedShorelines b;
  static const int32_t kSizes[] = {1200, 600, 300, 120, 60};
  const uint32_t choice = in.Take(1);
  b.binMinutes = choice < 5 ? kSizes[choice] : int32_t(choice) * 7;
  b.binsAcross = 21600 / b.binMinutes;
  b.binsDown = 10800 / b.binMinutes;
  const size_t segments = in.Take(2) % 512, points = in.Take(2) % 1024;
  static const char* const kCentres[] = {"JO22", "AA00", "RR99", "JJ00", "FN31PR", "RE78"};
  const std::string centre = kCentres[in.Take(1) % 6];
  const size_t bins = size_t(b.binsAcross) * size_t(b.binsDown);
  // A wrong bin size keeps a few bins, so that the refusal is reached.
  b.firstSegment.assign(choice < 5 ? bins : choice % 8, 0);
  b.segments.assign(b.firstSegment.size(), 0);
  for (uint32_t n = in.Take(1); n > 0; --n) {
    const uint32_t bin = in.Take(2);
    const int32_t first = int16_t(in.Take(2));
    const int16_t count = int8_t(in.Take(1));
    if (b.firstSegment.empty()) continue;
    b.firstSegment[bin % b.firstSegment.size()] = first;
    b.segments[bin % b.segments.size()] = count;
  }
  for (size_t s = 0; s < segments; ++s) {
    b.segmentInfo.push_back(int32_t(in.Take(4)));
    b.firstPoint.push_back(int16_t(in.Take(2)));
  }
  for (size_t k = 0; k < points; ++k) {
    b.dx.push_back(int16_t(in.Take(2)));
    b.dy.push_back(int16_t(in.Take(2)));
  }
  tools::Coastlines coast;
  if (!tools::DecodeShorelines(b, coast).empty()) return 0;
  Require(bins == b.firstSegment.size());
  const double side = b.binMinutes / 60.0;
  for (const tools::Shoreline& line : coast.lines) {
    Require(line.lon.size() >= 2 && line.lon.size() == line.lat.size());
    // All of a piece within one bin.
    const double lon0 = std::floor(line.lon[0] / side) * side,
                 lat0 = std::floor((line.lat[0] + 90) / side) * side - 90;
    for (size_t k = 0; k < line.lon.size(); ++k) {
      Require(line.lon[k] >= 0 && line.lon[k] <= 360 && line.lat[k] >= -90 && line.lat[k] <= 90);
      Require(line.lon[k] >= lon0 - side && line.lon[k] <= lon0 + 2 * side);
      Require(line.lat[k] >= lat0 - side && line.lat[k] <= lat0 + 2 * side);
    }
  }
  std::vector<tools::MapEntity> entities = {{"Netherlands", "PA", "JO22RG", 1, 0, 0}};
  tools::MapSummary summary;
  CheckCoastPaths(tools::MapSvg(centre, "", "meridan.prf", entities, summary, &coast));
  return 0;
}
