// SPDX-License-Identifier: GPL-3.0-or-later
// The map's coastlines: shorelines projected around the centre once, then
// drawn into each disc of the page, clipped to it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/coastlines.h"

namespace tools {

// A disc of the map page: centre and radius in millimetres, and the
// distance from the centre in km that its edge stands for.
struct MapDisc {
  double cx, cy, radius, edgeKm;
};

// A shoreline on the plane of the projection, in km east and north of the
// centre, computed once for both views.
struct PlaneLine {
  std::vector<double> x, y;
  bool closed = false;
};

// The shorelines on the plane of the azimuthal equidistant projection
// around the locator centre (WGS84).
std::vector<PlaneLine> ProjectCoastlines(const std::string& centre, const Coastlines& coastlines);

// One grey path of the lines inside the disc v; nothing when none is.
void DrawCoastlines(std::ostream& s, const MapDisc& v, const std::vector<PlaneLine>& lines);

}  // namespace tools
