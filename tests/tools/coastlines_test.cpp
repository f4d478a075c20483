// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/coastlines.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <functional>
#include <sstream>

#include "prefixdb/prefix_file.h"
#include "tests/support/scratch_dir.h"
#include "tools/map.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr double kPi = 3.14159265358979323846;

struct Piece {
  int level;
  std::vector<std::pair<double, double>> lonLat;  // all inside one 20-degree bin
  bool closed = false;
};

// The binned layout of the coarsest data set (20-degree bins, 18 across,
// 9 down, numbered from the north-west) holding the given pieces, each in
// the bin of its first point.
tools::BinnedShorelines Layout(const std::vector<Piece>& pieces) {
  tools::BinnedShorelines b;
  b.binMinutes = 1200, b.binsAcross = 18, b.binsDown = 9;
  b.version = "2.3.7";
  std::vector<std::vector<const Piece*>> inBin(18 * 9);
  auto binOf = [](double lon, double lat) { return int((90 - lat) / 20) * 18 + int(lon / 20); };
  for (const Piece& p : pieces) inBin[size_t(binOf(p.lonLat[0].first, p.lonLat[0].second))].push_back(&p);
  for (size_t bin = 0; bin < inBin.size(); ++bin) {
    b.firstSegment.push_back(int32_t(b.segmentInfo.size()));
    b.segments.push_back(int16_t(inBin[bin].size()));
    const double lonSW = double(bin % 18) * 20, latSW = 90 - double(bin / 18 + 1) * 20;
    for (const Piece* p : inBin[bin]) {
      const int side = p->closed ? 4 : 0;
      b.segmentInfo.push_back(int32_t(p->lonLat.size()) << 9 | p->level << 6 | side << 3 | side);
      b.firstPoint.push_back(int32_t(b.dx.size()));
      for (const auto& [lon, lat] : p->lonLat) {
        b.dx.push_back(int16_t(uint16_t(std::lround((lon - lonSW) / 20 * 65535))));
        b.dy.push_back(int16_t(uint16_t(std::lround((lat - latSW) / 20 * 65535))));
      }
    }
  }
  return b;
}

// Writes the layout as the data set's netCDF-4 file does, variable names
// and types included; skip leaves one variable out.
void WriteBinned(const std::string& path, const tools::BinnedShorelines& b, const std::string& skip = "") {
  int id = 0;
  ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id), NC_NOERR);
  int scalar, bins, segs, pts;
  ASSERT_EQ(nc_def_dim(id, "Dimension_of_scalar", 1, &scalar), NC_NOERR);
  ASSERT_EQ(nc_def_dim(id, "Dimension_of_bin_arrays", b.firstSegment.size(), &bins), NC_NOERR);
  ASSERT_EQ(nc_def_dim(id, "Dimension_of_segment_arrays", b.segmentInfo.size(), &segs), NC_NOERR);
  ASSERT_EQ(nc_def_dim(id, "Dimension_of_point_arrays", b.dx.size(), &pts), NC_NOERR);
  std::vector<std::function<void()>> puts;
  auto def = [&](const char* name, nc_type type, int dim, const void* data) {
    if (name == skip) return;
    int var = 0;
    ASSERT_EQ(nc_def_var(id, name, type, 1, &dim, &var), NC_NOERR);
    puts.push_back([=] {
      ASSERT_EQ(type == NC_SHORT ? nc_put_var_short(id, var, static_cast<const short*>(data))
                                 : nc_put_var_int(id, var, static_cast<const int*>(data)),
                NC_NOERR);
    });
  };
  def("Bin_size_in_minutes", NC_INT, scalar, &b.binMinutes);
  def("N_bins_in_360_longitude_range", NC_INT, scalar, &b.binsAcross);
  def("N_bins_in_180_degree_latitude_range", NC_INT, scalar, &b.binsDown);
  def("Id_of_first_segment_in_a_bin", NC_INT, bins, b.firstSegment.data());
  def("N_segments_in_a_bin", NC_SHORT, bins, b.segments.data());
  def("Embedded_npts_levels_exit_entry_for_a_segment", NC_INT, segs, b.segmentInfo.data());
  def("Id_of_first_point_in_a_segment", NC_INT, segs, b.firstPoint.data());
  def("Relative_longitude_from_SW_corner_of_bin", NC_SHORT, pts, b.dx.data());
  def("Relative_latitude_from_SW_corner_of_bin", NC_SHORT, pts, b.dy.data());
  ASSERT_EQ(nc_put_att_text(id, NC_GLOBAL, "version", b.version.size(), b.version.data()), NC_NOERR);
  ASSERT_EQ(nc_enddef(id), NC_NOERR);
  for (auto& put : puts) put();
  ASSERT_EQ(nc_close(id), NC_NOERR);
}

// The pieces of the test's world, seen from JO22 (5 E, 52.5 N): one at
// the centre, one in each other quarter, one that leaves the enlarged
// disc (3,000 km), one across the antipode (185 E, 52.5 S) and one of a
// level the map leaves out (the Antarctic grounding line).
const std::vector<Piece> kWorld = {
    {1, {{5, 52.5}, {6, 53}, {7, 53.5}}},                     // the centre
    {1, {{286, 40.7}, {287, 41}, {288, 41.5}}},               // west, over the date line's other side
    {2, {{18.4, -33.9}, {19, -34}, {19.5, -34.5}}},           // south, a lake shore
    {1, {{139.7, 35.7}, {139.9, 36}, {139.5, 36.5}}},         // north-east
    {1, {{21, 49}, {25, 45}, {30, 40}, {35, 35}, {39, 31}}},  // out of the enlarged disc
    {1, {{184.5, -52}, {185.5, -53}}},                        // across the antipode
    {6, {{100, -75}, {110, -76}}},                            // not drawn
};

struct Result {
  int status;
  std::string out, err;
};

Result Map(std::vector<std::string> args) {
  args.insert(args.begin(), "--country-file=" + std::string(MRDN_FIXTURES) + "/tools/cty_rules.dat");
  std::ostringstream out, err;
  const int status = tools::RunMap(args, out, err);
  return {status, out.str(), err.str()};
}

using Stroke = std::vector<std::pair<double, double>>;

// The runs of the coastline paths of a page, in millimetres.
std::vector<Stroke> CoastRuns(const std::string& svg) {
  std::vector<Stroke> runs;
  const std::string open = "<path fill=\"none\" stroke=\"#888888\"";
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t d = svg.find("d=\"", at) + 3, end = svg.find('"', d);
    std::istringstream in(svg.substr(d, end - d));
    char c;
    double x = 0, y = 0;
    while (in >> c) {
      double a, b;
      in >> a >> b;
      if (c == 'M') {
        runs.emplace_back();
        x = a, y = b;
      } else {
        x += a, y += b;
      }
      runs.back().push_back({x, y});
    }
  }
  return runs;
}

// Where a place is on a disc of the page by the ellipsoid's geodesic: the
// world (centre 105,124, radius 88 mm for 20,004 km) or the enlarged
// surroundings (171,258, 31 mm for 3,000 km).
std::pair<double, double> OnPage(double lon, double lat, bool near) {
  double s12 = 0, azi1 = 0, azi2 = 0;
  GeographicLib::Geodesic::WGS84().Inverse(52.5, 5, lat, lon, s12, azi1, azi2);
  const double cx = near ? 171 : 105, cy = near ? 258 : 124, r = (near ? 31 / 3000.0 : 88 / 20004.0) * s12 / 1000;
  return {cx + r * std::sin(azi1 * kPi / 180), cy - r * std::cos(azi1 * kPi / 180)};
}

bool InNearDisc(const std::pair<double, double>& p) { return std::hypot(p.first - 171, p.second - 258) < 31.1; }

class Coastlines : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("meridan.prf", prefixdb::EncodeRecord({"PA", "Netherlands", "EU-14", "27", "", "", "JO22RG"}));
  }
  testsupport::ScratchDir dir_;
};

TEST_F(Coastlines, ShorePointsLandWhereTheProjectionPutsThem) {
  WriteBinned("shore.nc", Layout(kWorld));
  const Result r = Map({"--from", "JO22", "--coastlines", "shore.nc", "--out", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(">Grey: coastlines and lakes, GSHHG 2.3.7.<"), std::string::npos);
  const std::vector<Stroke> runs = CoastRuns(r.out);
  // Each piece begins a run where the geodesic puts its first point, on
  // the world disc and, within 3,000 km, on the enlarged one.
  const struct {
    double lon, lat;
    bool near;
  } starts[] = {{5, 52.5, false},     {5, 52.5, true}, {286, 40.7, false}, {18.4, -33.9, false},
                {139.7, 35.7, false}, {21, 49, false}, {21, 49, true}};
  for (const auto& s : starts) {
    SCOPED_TRACE(std::to_string(s.lon) + " " + std::to_string(s.lat) + (s.near ? " near" : " world"));
    const auto [x, y] = OnPage(s.lon, s.lat, s.near);
    bool found = false;
    for (const Stroke& run : runs) found = found || std::hypot(run[0].first - x, run[0].second - y) < 0.1;
    EXPECT_TRUE(found) << "expected a run from " << x << "," << y;
  }
  EXPECT_NEAR(runs[0][0].first, 171, 0.05);  // the centre's piece, drawn first
  EXPECT_NEAR(runs[0][0].second, 258, 0.05);
  // The grounding line is not drawn: its first point starts no run.
  const auto [gx, gy] = OnPage(100, -75, false);
  for (const Stroke& run : runs) EXPECT_GT(std::hypot(run[0].first - gx, run[0].second - gy), 0.5);

  // The enlarged disc clips at its edge: no point outside, and the piece
  // that leaves ends on the circle. The antipode's piece would cross the
  // whole world disc; it is broken instead.
  bool endsOnEdge = false;
  for (const Stroke& run : runs) {
    for (size_t k = 1; k < run.size(); ++k)
      EXPECT_LT(std::hypot(run[k].first - run[k - 1].first, run[k].second - run[k - 1].second), 10);
    if (!InNearDisc(run[0])) continue;
    for (const auto& p : run) EXPECT_LT(std::hypot(p.first - 171, p.second - 258), 31.06);
    endsOnEdge = endsOnEdge || std::abs(std::hypot(run.back().first - 171, run.back().second - 258) - 31) < 0.06;
  }
  EXPECT_TRUE(endsOnEdge);
}

TEST_F(Coastlines, WithoutTheDataTheMapIsAsEverAndOneLineSaysWhy) {
  const Result plain = Map({"--from", "JO22", "--no-coastlines", "--out", "-"});
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out.find("#888888"), std::string::npos);
  EXPECT_EQ(plain.out.find("Grey:"), std::string::npos);

  tools::BinnedShorelines good = Layout(kWorld);
  WriteFile("text.nc", "not a netCDF file\n");
  WriteBinned("novar.nc", good, "Id_of_first_point_in_a_segment");
  tools::BinnedShorelines past = good;
  past.firstPoint[2] = int32_t(past.dx.size()) - 1;  // its three points run off the end
  WriteBinned("past.nc", past);
  std::filesystem::create_directory("folder");
  ASSERT_EQ(::mkfifo("pipe.nc", 0600), 0);
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"missing.nc", "missing.nc: no such file"},
      {"", "the file name is empty"},
      {"folder", "folder is a folder; give its binned_GSHHS_l.nc (or _c, _i, _h, _f)"},
      {"pipe.nc", "pipe.nc is not a plain file"},
      {"text.nc", "text.nc: not a shoreline file (NetCDF: Unknown file format)"},
      {"novar.nc", "novar.nc: not a binned shoreline file (no variable Id_of_first_point_in_a_segment)"},
      {"past.nc", "past.nc: not a binned shoreline file: piece 2 lists points it does not have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = Map({"--from", "JO22", "--coastlines", c.file, "--out", "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, std::string("mrdn-prefix: map: no coastlines: ") + c.says + "\n");
    EXPECT_EQ(r.out, plain.out);
  }
  // Of --coastlines and --no-coastlines the last one counts.
  WriteBinned("shore.nc", good);
  const struct {
    std::vector<std::string> options;
    bool drawn;
  } orders[] = {{{"--coastlines", "shore.nc", "--no-coastlines"}, false},
                {{"--no-coastlines", "--coastlines", "shore.nc"}, true}};
  for (const auto& o : orders) {
    std::vector<std::string> args = {"--from", "JO22", "--out", "-"};
    args.insert(args.end(), o.options.begin(), o.options.end());
    const Result r = Map(args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("#888888") != std::string::npos, o.drawn) << o.options[0];
  }
  // Written to a file, the map and its report are the same as without
  // the option.
  const Result toFile = Map({"--from", "JO22", "--coastlines", "missing.nc", "--out", "m.svg"});
  EXPECT_EQ(toFile.out, "m.svg: 1 entities of meridan.prf around JO22, 1 labelled\n");
  EXPECT_EQ(ReadFile("m.svg"), plain.out);
}

TEST(CoastlineLayout, IndexesOutsideTheirArraysAreRefused) {
  const tools::BinnedShorelines good = Layout(kWorld);
  tools::Coastlines out;
  ASSERT_EQ(tools::DecodeShorelines(good, out), "");
  EXPECT_EQ(out.lines.size(), kWorld.size() - 1);  // the grounding line left out
  const struct {
    const char* what;
    std::function<void(tools::BinnedShorelines&)> spoil;
    const char* says;
  } cases[] = {
      {"bins of 30 degrees", [](auto& b) { b.binMinutes = 1800; }, "its bins do not cover the world"},
      {"no bins", [](auto& b) { b.binsAcross = 0; }, "its bins do not cover the world"},
      {"a bin short", [](auto& b) { b.segments.pop_back(); }, "it does not list every bin"},
      {"a start short", [](auto& b) { b.firstPoint.pop_back(); }, "its arrays do not match in length"},
      {"negative count", [](auto& b) { b.segments[0] = -1; }, "bin 0 lists pieces it does not have"},
      {"pieces past the end",
       [](auto& b) {
         b.firstSegment.back() = int32_t(b.segmentInfo.size());
         b.segments.back() = 1;
       },
       "bin 161 lists pieces it does not have"},
      {"negative first point", [](auto& b) { b.firstPoint[0] = -1; }, "piece 0 lists points it does not have"},
      {"count past the end", [](auto& b) { b.segmentInfo[0] += int32_t(b.dx.size()) << 9; },
       "piece 0 lists points it does not have"},
      {"a count that looks negative", [](auto& b) { b.segmentInfo[0] |= int32_t(0x80000000u); },
       "piece 0 lists points it does not have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tools::BinnedShorelines b = good;
    c.spoil(b);
    EXPECT_EQ(tools::DecodeShorelines(b, out), c.says);
  }
}

}  // namespace
