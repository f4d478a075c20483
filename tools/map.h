// SPDX-License-Identifier: GPL-3.0-or-later
// mrdn-prefix map: an azimuthal equidistant map centred on the station's
// locator, one point per entity of the prefix list placed by the programs'
// own distance and beam heading, as an SVG page for A4 paper.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// One entity of the prefix list: all records of one Country.
struct MapEntity {
  std::string Country;     // UTF-8, trimmed
  std::string MainPrefix;  // the shortest of its prefixes, the first of equals,
                           // or the country file's main prefix
  std::string Locator;     // of the main prefix's record
  int32_t Records = 0;
  int16_t Distance = 0, Azimuth = 0;
};

// Groups the records of a prefix file's bytes into entities, in the order
// their first record stands. Records of the same Country are one entity.
std::vector<MapEntity> EntitiesOfPrefixFile(const std::string& bytes);

// Gives each entity the main prefix the country file (its whole text,
// either form) names for it, matched by the name as import cuts it; an
// entity the file does not name keeps its shortest prefix. Returns how many
// were named. Throws CountryReadError for a file that cannot be read.
int UseMainPrefixes(std::vector<MapEntity>& entities, const std::string& countryFileText, const std::string& name);

struct Coastlines;  // tools/coastlines.h

struct MapSummary {
  int placed = 0;             // entities drawn
  int labelled = 0;           // of them with their prefix beside them
  int noLocator = 0;          // entities left off: the method refuses their locator
  bool mainPrefixes = false;  // the labels are the country file's main prefixes (set by the caller)
};

// The whole SVG page. centre: the station's locator (valid); title: the
// station's call or empty; source: the prefix file's name for the legend;
// coastlines, when given, drawn in grey under the rest.
std::string MapSvg(const std::string& centre, const std::string& station, const std::string& source,
                   std::vector<MapEntity> entities, MapSummary& summary, const Coastlines* coastlines = nullptr);

// args: the words after "map". Returns the exit status.
int RunMap(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
