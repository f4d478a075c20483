// SPDX-License-Identifier: GPL-3.0-or-later
// Shorelines for the map, from the binned GSHHG files Debian installs
// (gmt-gshhg-low: /usr/share/gmt-gshhg/binned_GSHHS_l.nc). The files are
// netCDF-4; libnetcdf is loaded only when a map asks for them, so that
// every other command of mrdn-prefix starts without its 40-odd libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kDefaultCoastlineFile = "/usr/share/gmt-gshhg/binned_GSHHS_l.nc";

// One piece of shoreline or lake shore, as the file cuts it at its bins,
// in degrees (longitude east of Greenwich 0..360, latitude north).
struct Shoreline {
  std::vector<double> lon, lat;
  bool closed = false;  // a whole island or lake inside one bin
};

struct Coastlines {
  std::string version;  // the data's own, "2.3.7"
  std::vector<Shoreline> lines;
};

// The binned layout as its variables hold it: the world cut into square
// bins numbered row by row from the north-west corner; each bin's pieces,
// each piece's points as 16-bit fractions of the bin's side from its
// south-west corner, and per piece its point count and level packed in
// one word (count << 9 | level << 6 | exit side << 3 | entry side).
struct BinnedShorelines {
  int32_t binMinutes = 0, binsAcross = 0, binsDown = 0;
  std::vector<int32_t> firstSegment;             // per bin
  std::vector<int16_t> segments;                 // per bin
  std::vector<int32_t> segmentInfo, firstPoint;  // per piece
  std::vector<int16_t> dx, dy;                   // per point, read as unsigned
  std::string version;
};

// The pieces of level 1 (land against ocean, with the Antarctic ice front)
// and level 2 (lakes). Returns "" or what is wrong with the layout; an
// index out of its array is wrong, never read.
std::string DecodeShorelines(const BinnedShorelines& binned, Coastlines& out);

// Reads a binned shoreline file. Returns "" or one sentence saying why
// there are no coastlines (the file, the library or the layout).
std::string ReadCoastlines(const std::string& path, Coastlines& out);

}  // namespace tools
