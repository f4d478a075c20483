// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/map_shores.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <GeographicLib/AzimuthalEquidistant.hpp>

#include "prefixdb/locator.h"

namespace tools {
namespace {

// Tenths of a millimetre as SVG text: "12.3", "-0.4", "7".
std::string Tenths(long t) {
  const long a = t < 0 ? -t : t;
  std::string s = (t < 0 ? "-" : "") + std::to_string(a / 10);
  if (a % 10) s += "." + std::to_string(a % 10);
  return s;
}

// The part of the step a..b (km on the plane) inside the view's disc, as
// fractions t0 <= t1 of the step; false when it stays outside.
bool ClipStep(double edgeKm, double ax, double ay, double bx, double by, double& t0, double& t1) {
  const double dx = bx - ax, dy = by - ay;
  const double qa = dx * dx + dy * dy, qb = 2 * (ax * dx + ay * dy), qc = ax * ax + ay * ay - edgeKm * edgeKm;
  if (qa == 0) {
    t0 = 0, t1 = 1;
    return qc <= 0;
  }
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  t0 = std::max(0.0, (-qb - root) / (2 * qa));
  t1 = std::min(1.0, (-qb + root) / (2 * qa));
  return t0 <= t1;
}

}  // namespace

std::vector<PlaneLine> ProjectCoastlines(const std::string& centre, const Coastlines& coastlines) {
  float lon0 = 0, lat0 = 0;
  prefixdb::ParseLocator(centre, lon0, lat0);
  const GeographicLib::AzimuthalEquidistant projection(GeographicLib::Geodesic::WGS84());
  std::vector<PlaneLine> plane;
  plane.reserve(coastlines.lines.size());
  for (const Shoreline& line : coastlines.lines) {
    PlaneLine p;
    p.closed = line.closed;
    p.x.resize(line.lon.size());
    p.y.resize(line.lon.size());
    for (size_t k = 0; k < line.lon.size(); ++k) {
      double azi = 0, rk = 0;
      projection.Forward(lat0, lon0, line.lat[k], line.lon[k], p.x[k], p.y[k], azi, rk);
      p.x[k] /= 1000;
      p.y[k] /= 1000;
    }
    plane.push_back(std::move(p));
  }
  return plane;
}

// One path of grey lines for a view: each shoreline clipped to the disc,
// broken where the projection tears it apart (beside the antipode, where
// neighbouring points fall on opposite sides of the edge), its points
// thinned to a quarter of a millimetre and written as relative steps in
// tenths, so that the page stays small whatever the data's resolution.
void DrawCoastlines(std::ostream& s, const MapDisc& v, const std::vector<PlaneLine>& lines) {
  const double mmPerKm = v.radius / v.edgeKm;
  const double tearKm = 8.0 / mmPerKm;  // 8 mm on the page
  std::string d;
  std::vector<std::pair<long, long>> run;  // tenths of a millimetre on the page
  auto add = [&](double kx, double ky) {
    const long tx = std::lround((v.cx + kx * mmPerKm) * 10), ty = std::lround((v.cy - ky * mmPerKm) * 10);
    if (!run.empty() && run.back() == std::pair{tx, ty}) return;
    // The newest point always ends the run; the one before it stays only
    // where it is far enough from the point it follows.
    if (run.size() > 1) {
      const auto [px, py] = run[run.size() - 2];
      const auto [qx, qy] = run.back();
      if (std::hypot(double(qx - px), double(qy - py)) < 2.5) {
        run.back() = {tx, ty};
        return;
      }
    }
    run.push_back({tx, ty});
  };
  auto flush = [&] {
    if (run.size() > 1) {
      d += "M" + Tenths(run[0].first) + " " + Tenths(run[0].second);
      for (size_t k = 1; k < run.size(); ++k)
        d += "l" + Tenths(run[k].first - run[k - 1].first) + " " + Tenths(run[k].second - run[k - 1].second);
      d += "\n";
    }
    run.clear();
  };
  for (const PlaneLine& line : lines) {
    if (line.closed) {
      // An island or lake smaller than half a millimetre is left out.
      const auto [x0, x1] = std::minmax_element(line.x.begin(), line.x.end());
      const auto [y0, y1] = std::minmax_element(line.y.begin(), line.y.end());
      if (std::max(*x1 - *x0, *y1 - *y0) * mmPerKm < 0.5) continue;
    }
    for (size_t k = 1; k < line.x.size(); ++k) {
      const double ax = line.x[k - 1], ay = line.y[k - 1], bx = line.x[k], by = line.y[k];
      double t0 = 0, t1 = 1;
      if (std::hypot(bx - ax, by - ay) > tearKm || !ClipStep(v.edgeKm, ax, ay, bx, by, t0, t1)) {
        flush();
        continue;
      }
      if (t0 > 0) flush();
      if (run.empty()) add(ax + t0 * (bx - ax), ay + t0 * (by - ay));
      add(ax + t1 * (bx - ax), ay + t1 * (by - ay));
      if (t1 < 1) flush();
    }
    flush();
  }
  if (d.empty()) return;
  s << "<path fill=\"none\" stroke=\"#888888\" stroke-width=\"0.15\" stroke-linejoin=\"round\" d=\"\n"
    << d << "\"/>\n";
}

}  // namespace tools
