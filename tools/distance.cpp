// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/distance.h"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "prefixdb/locator.h"
#include "tools/geo_options.h"

namespace tools {

namespace {

// Answers the distance command: it parses the words, upper-cases both locators, has the
// prefix-list method compute kilometres and azimuth, and prints them below a line that shows where
// each locator lies. A locator that method refuses ends the run with a sentence on err and status
// 1; wrong usage gives status 2. On request the geodesic between the same two points follows, so
// the two methods can be compared.
const char* const kUsage =
    "usage: mrdn-prefix distance [--exact] FROM TO\n"
    "  Distance in km and beam heading in degrees from locator FROM to locator\n"
    "  TO (4 or 6 characters, JO22 or JO22RG; a 2-character field is taken too),\n"
    "  by the method the prefix-list editor uses. Each locator stands for the\n"
    "  centre of its square or subsquare.\n"
    "  --exact  also the ellipsoidal geodesic (WGS84) between the same points.\n";

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The sign turns into the letter, so longitude -0.5 prints as "0.500 W". Latitude is printed first
// although longitude is passed first.
std::string Position(float longitude, float latitude) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f %c, %.3f %c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                std::fabs(longitude), longitude < 0 ? 'W' : 'E');
  return buf;
}

}  // namespace

// Codes 1 to 3 blame from, 4 to 6 blame to, and the remainder picks the pair of characters: code 5
// gives (5 - 1) % 3 = 1, the digits of to.
std::string LocatorProblem(int errorCode, const std::string& from, const std::string& to) {
  const bool isFrom = errorCode <= 3;
  const std::string which = std::string(isFrom ? "from" : "to") + " locator \"" + (isFrom ? from : to) + "\"";
  switch ((errorCode - 1) % 3) {
    case 0: return which + " needs 2, 4 or 6 characters, the first two letters A to R";
    case 1: return which + ": its third and fourth characters must be digits";
    default: return which + ": its fifth and sixth characters must be letters A to X";
  }
}

int RunDistance(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedOptions parsed;
  if (!ParseCommandOptions("distance", args, {{"exact", no_argument, nullptr, 'e'}}, "e", kUsage, parsed, err))
    return 2;
  // Tested before the operands are counted, so --help works without locators.
  if (parsed.Help) {
    out << kUsage;
    return 0;
  }
  // --exact is the one option declared above besides help, so an entry here can only be that.
  const bool exact = !parsed.Options.empty();
  if (parsed.Operands.size() != 2) {
    err << "mrdn-prefix: distance: give two locators, FROM and TO\n" << kUsage;
    return 2;
  }
  // The record form's locator field upper-cases what is typed; so does the
  // shell ("jo22ab" is a common way of writing JO22AB).
  const std::string from = Upper(parsed.Operands[0]), to = Upper(parsed.Operands[1]);
  int16_t distance = 0, azimuth = 0, code = 0;
  prefixdb::LocatorDistanceAzimuth(from, to, distance, azimuth, code);
  if (code != 0) {
    // The message quotes the locators as typed, not the upper-cased copies.
    err << "mrdn-prefix: distance: " << LocatorProblem(code, parsed.Operands[0], parsed.Operands[1]) << "\n";
    return 1;
  }
  float lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
  prefixdb::ParseLocator(from, lon1, lat1);
  prefixdb::ParseLocator(to, lon2, lat2);
  out << from << " (" << Position(lon1, lat1) << ") to " << to << " (" << Position(lon2, lat2) << ")\n";
  out << "  method:   " << distance << " km, azimuth " << azimuth << " degrees";
  // Azimuth 0 is also a real heading, due north, so the remark depends on the distance too.
  if (azimuth == 0 && (distance < 1 || distance > 20003)) out << " (no heading this close or this far)";
  out << "\n";
  if (exact) {
    double s12 = 0, azi1 = 0, azi2 = 0;
    // Inverse takes latitude before longitude, the reverse of ParseLocator, and returns metres.
    GeographicLib::Geodesic::WGS84().Inverse(lat1, lon1, lat2, lon2, s12, azi1, azi2);
    // Inverse counts westerly headings as negative: -90 becomes 270.
    if (azi1 < 0) azi1 += 360;
    char buf[128];
    std::snprintf(buf, sizeof buf, "  geodesic: %.1f km, azimuth %.1f degrees (WGS84 ellipsoid)\n", s12 / 1000, azi1);
    out << buf;
  }
  return 0;
}

}  // namespace tools
