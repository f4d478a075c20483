// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/map.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <sstream>

#include <GeographicLib/AzimuthalEquidistant.hpp>

#include "common/station.h"
#include "common/station_file.h"
#include "platform/os/cp437.h"
#include "prefixdb/locator.h"
#include "prefixdb/prefix_file.h"
#include "tools/coastlines.h"
#include "tools/country_file.h"
#include "tools/country_reader.h"
#include "tools/distance.h"
#include "tools/geo_options.h"
#include "tools/input_file.h"
#include "tools/lookup.h"
#include "tools/map_shores.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: mrdn-prefix map [--from LOCATOR] [--prefix-file FILE] [--country-file FILE]\n"
    "                       [--coastlines FILE | --no-coastlines] --out FILE.svg\n"
    "  An azimuthal equidistant map centred on LOCATOR (default: the station's\n"
    "  locator in MERIDAN.DAT of the current folder), one dot per entity of the\n"
    "  prefix list FILE (default meridan.prf) labelled with its main prefix as\n"
    "  the country file gives it (default /usr/share/hamradio-files/cty.dat, when\n"
    "  it is there; an entity it does not name keeps its shortest prefix),\n"
    "  placed by the prefix-list editor's distance and beam heading; rings every\n"
    "  5,000 km, bearings round the edge. One A4 page, black on white, with\n"
    "  coastlines and lakes in grey from the binned GSHHG file FILE (default\n"
    "  /usr/share/gmt-gshhg/binned_GSHHS_l.nc, from the package gmt-gshhg-low;\n"
    "  libnetcdf19 reads it); without it the map has none, and says why.\n"
    "  --out -  writes the SVG to standard output.\n";

// Page geometry in millimetres (the SVG's user unit): A4 portrait.
constexpr double kPageWidth = 210, kPageHeight = 297;
constexpr double kEdgeKm = 20004;                   // the antipode, as far as the method goes
constexpr double kLabelSize = 2.3;                  // about 6.5 pt
// Label widths are reckoned from this ratio and not measured, which is why the page asks for
// monospaced fonts. A label of 3 characters is taken as 3 x 1.38 = 4.14 mm wide.
constexpr double kCharWidth = 0.6 * kLabelSize;     // monospaced
constexpr double kLabelHeight = 0.75 * kLabelSize;  // capitals and digits
constexpr double kPi = 3.14159265358979323846;

// One disc of the page: the whole world, or the enlarged surroundings of
// the station where the entities crowd.
using View = MapDisc;
// Centred across the page, 105 being half of 210, with 17 mm left on either side for the compass
// ticks and numbers.
constexpr View kWorld{105, 124, 88, kEdgeKm};
// 31 mm for 3,000 km is about 2.3 times the scale of the world view. The disc's top is at 227 and
// the world's foot at 212; the compass numbers and the caption share the gap between.
constexpr View kNear{171, 258, 31, 3000};

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Only blanks are removed. A text of nothing but blanks comes out empty.
std::string Trim(std::string s) {
  s = TrimRight(s);
  size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return s.substr(a);
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Goes character by character, so the & of an escape just written is not escaped again. UTF-8
// bytes pass through as they are.
std::string Xml(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default:
        // Control codes are not allowed in XML text.
        o += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return o;
}

// Two decimals are a hundredth of a millimetre on the page.
std::string F(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

struct Box {
  double x0, y0, x1, y1;
  // Strict comparisons, so boxes that only share an edge do not overlap. Needs x0 < x1 and y0 <
  // y1, with y growing down the page.
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A disc is convex, so when the four corners lie inside it the whole box does.
bool InsideDisc(const View& v, const Box& b, double margin) {
  for (double x : {b.x0, b.x1})
    for (double y : {b.y0, b.y1})
      if (std::hypot(x - v.cx, y - v.cy) > v.radius - margin) return false;
  return true;
}

// Point of a view for a distance and a heading clockwise from north.
void Place(const View& v, double km, double degrees, double& x, double& y) {
  // Distance is linear in the radius, and what lies beyond the edge is put on the edge. In the
  // near view 1,500 km at 90 degrees is 15.5 mm out, at x 186.5, y 258. The cosine is subtracted
  // below because y grows downwards.
  const double r = v.radius * std::min(km, v.edgeKm) / v.edgeKm;
  x = v.cx + r * std::sin(degrees * kPi / 180);
  y = v.cy - r * std::cos(degrees * kPi / 180);
}

std::string Thousands(int n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits from it to the end are a multiple of three: in
    // 20004 that is the third, giving 20,004. The test of i keeps 500 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

bool WriteWhole(const std::string& name, const std::string& bytes, std::ostream& err) {
  // Written beside the target and renamed over it at the end, so a write that fails leaves an
  // existing file as it was.
  const std::string temp = name + ".new";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    if (!o) {
      err << "mrdn-prefix: map: cannot create " << temp << ": " << std::strerror(errno) << "\n";
      return false;
    }
    o.write(bytes.data(), std::streamsize(bytes.size()));
    // Buffered bytes may reach the disk only now, so the flush must come before the state is
    // tested, or a full disk would go unnoticed. The block then closes the stream ahead of the
    // rename.
    o.flush();
    if (!o) {
      err << "mrdn-prefix: map: cannot write " << temp << ": " << std::strerror(errno) << "\n";
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, name, ec);
  if (ec) {
    // The message is written before the clean-up because remove sets ec anew.
    err << "mrdn-prefix: map: cannot replace " << name << ": " << ec.message() << "\n";
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

std::vector<MapEntity> EntitiesOfPrefixFile(const std::string& bytes) {
  std::vector<MapEntity> entities;
  std::map<std::string, size_t> byCountry;
  constexpr size_t kRecord = prefixdb::kRecordLength;
  // Rounded up, so a short last record is still decoded; an empty file gives no records.
  const size_t n = (bytes.size() + kRecord - 1) / kRecord;
  for (size_t i = 0; i < n; ++i) {
    const prefixdb::PrefixRecord e = prefixdb::DecodeRecord(std::string_view(bytes).substr(i * kRecord, kRecord));
    const std::string country = platform::Cp437ToUtf8(Trim(e.Country));
    const std::string prefix = Trim(e.Prefix);
    // The index stored is the one the entity gets from the push_back that follows, so the two must
    // stay together. For a country already met, emplace changes nothing and returns its earlier
    // index. Indexes are kept because pointers would not survive the vector's growth.
    auto [it, fresh] = byCountry.emplace(country, entities.size());
    if (fresh) entities.push_back({country, prefix, TrimRight(e.Locator), 0, 0, 0});
    MapEntity& m = entities[it->second];
    ++m.Records;
    // The shortest prefix that is not empty wins, the earlier one on a tie, and the locator moves
    // with it: the dot stands where that prefix's record says. A first record without a prefix
    // gives way to the next that has one.
    if (!prefix.empty() && (m.MainPrefix.empty() || prefix.size() < m.MainPrefix.size())) {
      m.MainPrefix = prefix;
      m.Locator = TrimRight(e.Locator);
    }
  }
  return entities;
}

int UseMainPrefixes(std::vector<MapEntity>& entities, const std::string& countryFileText, const std::string& name) {
  // Throws before any entity is touched, so a caller that catches the error still has the labels
  // it started with.
  const CountryText file = ReadCountryText(countryFileText, name, CountryReading::Rules);
  // The list holds an entity's name as import cut it: 20 characters of
  // code page 437.
  std::map<std::string, std::string> mainOf;
  for (const CountryEntity& e : file.Entities)
    mainOf.emplace(platform::Cp437ToUtf8(Trim(Cp437Text(e.Name, 20))), e.MainPrefix);
  int named = 0;
  for (MapEntity& m : entities) {
    // Names must match exactly after the same cut. emplace kept the first of two names that become
    // equal when cut. Only the label changes here; the locator stays that of the shortest prefix.
    const auto it = mainOf.find(m.Country);
    if (it == mainOf.end() || it->second.empty()) continue;
    m.MainPrefix = it->second;
    ++named;
  }
  return named;
}

namespace {

std::string Circle(const View& v, double r, const std::string& style) {
  return "<circle cx=\"" + F(v.cx) + "\" cy=\"" + F(v.cy) + "\" r=\"" + F(r) + "\" " + style + "/>\n";
}

// Rings every ringKm with their distances, radial lines every 30 degrees
// and the edge; ring labels become obstacles for the entity labels.
void DrawFrame(std::ostream& s, const View& v, int ringKm, std::vector<Box>& taken) {
  s << "<g fill=\"none\" stroke=\"black\">\n";
  // A ring that would fall on the edge is left to the solid circle below: the near view dashes
  // 1,000 and 2,000 km only. The label loop includes the edge, so 3,000 km is still written there.
  for (int km = ringKm; km < v.edgeKm; km += ringKm)
    s << Circle(v, v.radius * km / v.edgeKm, "stroke-width=\"0.2\" stroke-dasharray=\"1.2 0.8\"");
  s << Circle(v, v.radius, "stroke-width=\"0.4\"");
  for (int deg = 0; deg < 360; deg += 30) {
    double x, y;
    Place(v, v.edgeKm, deg, x, y);
    s << "<line x1=\"" << F(v.cx) << "\" y1=\"" << F(v.cy) << "\" x2=\"" << F(x) << "\" y2=\"" << F(y)
      << "\" stroke-width=\"0.1\" stroke-dasharray=\"0.3 1.2\"/>\n";
  }
  s << "</g>\n<g font-size=\"2.2\" fill=\"black\">\n";
  // Ring distances just inside each ring, a little east of north.
  for (int km = ringKm; km <= v.edgeKm; km += ringKm) {
    std::string text = Thousands(km) + " km";
    const double r = v.radius * km / v.edgeKm;
    const double x = v.cx + 1.0, y = v.cy - r + 2.6;
    s << "<text x=\"" << F(x) << "\" y=\"" << F(y) << "\">" << text << "</text>\n";
    // y is the text's baseline, so the box reaches 2 mm above it and half a millimetre below. The
    // width is 0.6 of the font size for each character: "1,000 km" takes 8 x 1.32 = 10.56 mm.
    taken.push_back({x - 0.3, y - 2.0, x + 0.6 * 2.2 * double(text.size()) + 0.3, y + 0.5});
  }
  s << "</g>\n";
  // The station at the centre.
  s << "<g stroke=\"black\" stroke-width=\"0.35\"><line x1=\"" << F(v.cx - 2) << "\" y1=\"" << F(v.cy) << "\" x2=\""
    << F(v.cx + 2) << "\" y2=\"" << F(v.cy) << "\"/><line x1=\"" << F(v.cx) << "\" y1=\"" << F(v.cy - 2) << "\" x2=\""
    << F(v.cx) << "\" y2=\"" << F(v.cy + 2) << "\"/></g>\n";
  // The cross's arms are 2 mm long; 0.2 mm more keeps labels from touching them.
  taken.push_back({v.cx - 2.2, v.cy - 2.2, v.cx + 2.2, v.cy + 2.2});
}

// Ticks every 5 degrees round the edge, numbers every 30, letters N E S W.
void DrawCompass(std::ostream& s, const View& v, double fontSize) {
  s << "<g fill=\"none\" stroke=\"black\">\n";
  for (int deg = 0; deg < 360; deg += 5) {
    // Multiples of 30 are tested first, since they are multiples of 10 as well and would otherwise
    // get the shorter tick.
    const double len = deg % 30 == 0 ? 2.5 : deg % 10 == 0 ? 1.6 : 0.8;
    const double a = deg * kPi / 180;
    s << "<line x1=\"" << F(v.cx + v.radius * std::sin(a)) << "\" y1=\"" << F(v.cy - v.radius * std::cos(a))
      << "\" x2=\"" << F(v.cx + (v.radius + len) * std::sin(a)) << "\" y2=\""
      << F(v.cy - (v.radius + len) * std::cos(a)) << "\" stroke-width=\"0.25\"/>\n";
  }
  s << "</g>\n<g font-size=\"" << fontSize << "\" text-anchor=\"middle\">\n";
  for (int deg = 0; deg < 360; deg += 30) {
    const char* names[] = {"N", "E", "S", "W"};
    const std::string text = deg % 90 == 0 ? names[deg / 90] : std::to_string(deg);
    // Clear of the longest tick, 2.5 mm, by a distance that grows with the font. SVG places text
    // by its baseline, so y is lowered by about half a capital's height to centre the text on this
    // radius.
    const double a = deg * kPi / 180, r = v.radius + 2.5 + fontSize * 0.85;
    s << "<text x=\"" << F(v.cx + r * std::sin(a)) << "\" y=\"" << F(v.cy - r * std::cos(a) + fontSize * 0.36) << "\""
      << (deg % 90 == 0 ? " font-weight=\"bold\"" : "") << ">" << text << "</text>\n";
  }
  s << "</g>\n";
}

// Dots and labels of the entities in view (all of them, or those within
// its edge). Labels go to the entities with most prefixes first (the large
// countries), each beside its dot where there is room, else a little away
// with a leader line; where the view is too crowded the dot stays
// unlabelled. labelled marks the entities labelled here; skip, when given,
// the entities left to another view.
void DrawEntities(std::ostream& s, const View& v, const std::vector<MapEntity>& placed, std::vector<Box> taken,
                  std::vector<uint8_t>& labelled, const std::vector<uint8_t>* skip) {
  // shown and order hold indexes into placed, and xs, ys, labelled and skip are indexed the same
  // way. Only dots runs parallel to shown, which matters in the overlap test below.
  std::vector<size_t> shown;
  for (size_t i = 0; i < placed.size(); ++i)
    if (placed[i].Distance <= v.edgeKm) shown.push_back(i);
  std::vector<double> xs(placed.size()), ys(placed.size());
  std::vector<Box> dots;
  s << "<g fill=\"black\">\n";
  for (size_t i : shown) {
    Place(v, placed[i].Distance, placed[i].Azimuth, xs[i], ys[i]);
    // Slightly larger than the drawn dot, whose radius is 0.5. All dots are known before the first
    // label is placed, so no label can cover a dot that comes later.
    dots.push_back({xs[i] - 0.55, ys[i] - 0.55, xs[i] + 0.55, ys[i] + 0.55});
    // Viewers that support it show the title when the pointer rests on the dot, so an entity
    // without a label can still be identified.
    s << "<circle cx=\"" << F(xs[i]) << "\" cy=\"" << F(ys[i]) << "\" r=\"0.5\"><title>"
      << Xml(placed[i].MainPrefix + " " + placed[i].Country + ": " + std::to_string(placed[i].Distance) + " km, " +
             std::to_string(placed[i].Azimuth) + " degrees")
      << "</title></circle>\n";
  }
  s << "</g>\n";
  std::vector<size_t> order = shown;
  // Places are handed out greedily in this order, so it decides who goes without when room runs
  // out. With equal record counts the nearer entity goes first, and a full tie keeps the order of
  // the list.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (placed[a].Records != placed[b].Records) return placed[a].Records > placed[b].Records;
    return placed[a].Distance < placed[b].Distance;
  });
  // Collected apart because a label and its leader are found together but belong in groups of
  // different style.
  std::ostringstream labels, leaders;
  for (size_t i : order) {
    const std::string& text = placed[i].MainPrefix;
    // An entity labelled in the other view has its dot here already; only the label is left out.
    if (text.empty() || (skip && (*skip)[i])) continue;
    const double w = kCharWidth * double(text.size()), h = kLabelHeight;
    const double x = xs[i], y = ys[i];
    // In order of preference, as the first free place is taken: right, left, above, below, the
    // four corners, then eight directions at each of two reaches with a leader. That makes 24
    // places.
    std::vector<std::pair<Box, bool>> candidates;  // box, needs a leader
    const double g = 0.8;
    candidates.push_back({{x + g, y - h / 2, x + g + w, y + h / 2}, false});
    candidates.push_back({{x - g - w, y - h / 2, x - g, y + h / 2}, false});
    candidates.push_back({{x - w / 2, y - g - h, x + w / 2, y - g}, false});
    candidates.push_back({{x - w / 2, y + g, x + w / 2, y + g + h}, false});
    candidates.push_back({{x + 0.5, y - 0.5 - h, x + 0.5 + w, y - 0.5}, false});
    candidates.push_back({{x - 0.5 - w, y - 0.5 - h, x - 0.5, y - 0.5}, false});
    candidates.push_back({{x + 0.5, y + 0.5, x + 0.5 + w, y + 0.5 + h}, false});
    candidates.push_back({{x - 0.5 - w, y + 0.5, x - 0.5, y + 0.5 + h}, false});
    for (double reach : {2.5, 4.0}) {
      for (int k = 0; k < 8; ++k) {
        const double a = k * kPi / 4;
        // Half the box is added to the reach so that it is measured to the box's side and not its
        // middle. For k = 0 the left side is exactly 2.5 or 4 mm from the dot's centre.
        const double cx = x + (reach + w / 2) * std::cos(a), cy = y + (reach + h / 2) * std::sin(a);
        candidates.push_back({{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}, true});
      }
    }
    for (const auto& [b, leader] : candidates) {
      // Boxes in taken from earlier labels carry the same padding, so two labels stay at least 0.3
      // mm apart. The disc test uses the bare box with its own margin.
      const Box padded{b.x0 - 0.15, b.y0 - 0.15, b.x1 + 0.15, b.y1 + 0.15};
      if (!InsideDisc(v, b, 0.3)) continue;
      bool free = true;
      for (const Box& t : taken) free = free && !padded.Overlaps(t);
      // The entity's own dot is exempt: the corner places start 0.5 mm from its centre and, once
      // padded, would overlap its box every time.
      for (size_t d = 0; d < shown.size() && free; ++d) free = shown[d] == i || !padded.Overlaps(dots[d]);
      if (!free) continue;
      taken.push_back(padded);
      // The box's lower side is the baseline, its height being that of capitals and digits, which
      // do not reach below it.
      labels << "<text x=\"" << F(b.x0) << "\" y=\"" << F(b.y1) << "\">" << Xml(text) << "</text>\n";
      if (leader) {
        // Clamping the dot's position to the box gives the box's nearest point, so the leader ends
        // where it first meets the label.
        const double lx = std::clamp(x, b.x0, b.x1), ly = std::clamp(y, b.y0, b.y1);
        leaders << "<line x1=\"" << F(x) << "\" y1=\"" << F(y) << "\" x2=\"" << F(lx) << "\" y2=\"" << F(ly)
                << "\"/>\n";
      }
      // Reached only when a place was free. If all candidates fail, the mark stays 0, and MapSvg
      // counts the entity as unlabelled unless the other view labelled it.
      labelled[i] = 1;
      break;
    }
  }
  s << "<g stroke=\"black\" stroke-width=\"0.12\">\n" << leaders.str() << "</g>\n";
  s << "<g font-size=\"" << kLabelSize << "\" fill=\"black\">\n" << labels.str() << "</g>\n";
}

}  // namespace

std::string MapSvg(const std::string& centre, const std::string& station, const std::string& source,
                   std::vector<MapEntity> entities, MapSummary& summary, const Coastlines* coastlines) {
  const bool mainPrefixes = summary.mainPrefixes;  // the caller says which labels it gave
  summary = MapSummary{};
  summary.mainPrefixes = mainPrefixes;
  std::vector<MapEntity> placed;
  for (MapEntity& m : entities) {
    int16_t code = 0;
    prefixdb::LocatorDistanceAzimuth(centre, m.Locator, m.Distance, m.Azimuth, code);
    // A code other than 0 means no usable distance came back, so the entity is counted and left
    // out of both views. entities is a parameter by value, so the caller's list keeps its old
    // distances.
    if (code != 0) {
      ++summary.noLocator;
      continue;
    }
    placed.push_back(m);
  }
  summary.placed = int(placed.size());

  std::ostringstream s;
  s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 " << kPageWidth
    << " " << kPageHeight << "\" font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\">\n"
    << "<rect width=\"" << kPageWidth << "\" height=\"" << kPageHeight << "\" fill=\"white\"/>\n";
  s << "<text x=\"" << kWorld.cx << "\" y=\"12\" font-size=\"5\" font-weight=\"bold\" text-anchor=\"middle\">"
    << Xml("Beam headings from " + centre + (station.empty() ? "" : " (" + station + ")")) << "</text>\n"
    << "<text x=\"" << kWorld.cx << "\" y=\"18.5\" font-size=\"3\" text-anchor=\"middle\">"
    << "Azimuthal equidistant map: true distance and bearing from the centre</text>\n";

  // The surroundings first: what is labelled there is not labelled again
  // in the crowded middle of the world view.
  std::vector<uint8_t> near(placed.size(), 0), world(placed.size(), 0);
  std::vector<Box> taken;
  const std::vector<PlaneLine> shores =
      coastlines ? ProjectCoastlines(centre, *coastlines) : std::vector<PlaneLine>{};
  // SVG paints in document order, so the shores come first and the frame, dots and labels lie on
  // top of them.
  DrawCoastlines(s, kNear, shores);
  DrawFrame(s, kNear, 1000, taken);
  DrawCompass(s, kNear, 2.4);
  // Must run before the world view, which reads near to know what it can leave unlabelled. taken
  // is passed by value, so the labels placed here do not come back in it.
  DrawEntities(s, kNear, placed, taken, near, nullptr);
  s << "<text x=\"" << F(kNear.cx) << "\" y=\"" << F(kNear.cy - kNear.radius - 6.5)
    << "\" font-size=\"2.8\" text-anchor=\"middle\">Within 3,000 km, enlarged</text>\n";
  // The frame's obstacles belong to one disc; the world view starts with its own.
  taken.clear();
  DrawCoastlines(s, kWorld, shores);
  DrawFrame(s, kWorld, 5000, taken);
  DrawCompass(s, kWorld, 3.2);
  // The enlarged disc's extent on the world view, labels kept out of it.
  const double inner = kWorld.radius * kNear.edgeKm / kWorld.edgeKm;
  // The radius comes to 88 x 3000 / 20004, about 13.2 mm.
  s << Circle(kWorld, inner, "fill=\"none\" stroke=\"black\" stroke-width=\"0.15\"");
  DrawEntities(s, kWorld, placed, taken, world, &near);
  // The two marks are joined by "or", so an entity counts once however many views label it.
  for (size_t i = 0; i < placed.size(); ++i) summary.labelled += near[i] || world[i];

  // Legend beside the enlarged disc.
  const int unlabelled = summary.placed - summary.labelled;
  std::vector<std::string> legend = {
      "Each dot is one entity (country) of " + source + ",",
      summary.mainPrefixes ? "labelled with its main prefix and placed at"
                           : "labelled with its shortest prefix and placed at",
      "the distance and beam heading the prefix-list",
      "editor computes from " + centre + ".",
      "Rings every 5,000 km; the edge is the antipode,",
      Thousands(int(kEdgeKm)) + " km away. Bearings in degrees from",
      "true north. The inner circle marks the disc",
      "enlarged on the right (rings every 1,000 km).",
      std::to_string(summary.placed) + " entities, " + std::to_string(summary.labelled) + " labelled" +
          (unlabelled ? ", " + std::to_string(unlabelled) + " dots without a" : "."),
  };
  // Finishes the sentence the last line above breaks off with "dots without a", so nothing may be
  // added to the legend between the two.
  if (unlabelled) legend.push_back("label where the map is crowded.");
  if (summary.noLocator) legend.push_back(std::to_string(summary.noLocator) + " left off: no valid locator.");
  if (coastlines)
    legend.push_back("Grey: coastlines and lakes, GSHHG" +
                     (coastlines->version.empty() ? std::string() : " " + coastlines->version) + ".");
  s << "<g font-size=\"2.8\" fill=\"black\">\n";
  // Nine lines are fixed and up to three more follow. With twelve the last baseline is 236 + 11 x
  // 4.3 = 283.3 mm, still on the page of 297.
  double y = 236;
  for (const std::string& line : legend) {
    s << "<text x=\"12\" y=\"" << F(y) << "\">" << Xml(line) << "</text>\n";
    y += 4.3;
  }
  s << "</g>\n</svg>\n";
  return s.str();
}

namespace {

struct MapRequest {
  std::string from, prefixFile = "meridan.prf", output, countryFile, coastFile = kDefaultCoastlineFile;
  bool askedForCountryFile = false, coastlines = true;
};

// The words after "map". Returns -1 to go on, else the exit status.
int ParseMapOptions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, MapRequest& r) {
  // Both coastline options exist in the long form only: L and N are just the codes they are
  // reported by and are not in the list of short options.
  ParsedOptions parsed;
  if (!ParseCommandOptions("map", args,
                           {{"from", required_argument, nullptr, 'f'},
                            {"prefix-file", required_argument, nullptr, 'p'},
                            {"country-file", required_argument, nullptr, 'c'},
                            {"out", required_argument, nullptr, 'o'},
                            {"coastlines", required_argument, nullptr, 'L'},
                            {"no-coastlines", no_argument, nullptr, 'N'}},
                           "f:p:c:o:", kUsage, parsed, err))
    return 2;
  if (parsed.Help) {
    out << kUsage;
    return 0;
  }
  // Applied in the order they are listed, so a repeated option takes its last value. The nested
  // choice below yields a reference to the field, which is then assigned.
  for (const auto& [option, value] : parsed.Options) {
    if (option == 'N' || option == 'L') r.coastlines = option == 'L';  // the last of the two wins
    if (option != 'N')
      (option == 'f'   ? r.from
       : option == 'p' ? r.prefixFile
       : option == 'c' ? r.countryFile
       : option == 'o' ? r.output
                       : r.coastFile) = value;
  }
  // The default country file only where it is installed; one asked for
  // must be read.
  r.askedForCountryFile = !r.countryFile.empty();
  if (!r.askedForCountryFile) {
    // The form with an error code does not throw; a path that cannot be examined counts as not
    // installed.
    std::error_code ec;
    if (fs::is_regular_file(kDefaultCountryFile, ec)) r.countryFile = kDefaultCountryFile;
  }
  if (!parsed.Operands.empty()) {
    err << "mrdn-prefix: map: unexpected argument \"" << parsed.Operands[0] << "\"\n" << kUsage;
    return 2;
  }
  if (r.output.empty()) {
    err << "mrdn-prefix: map: --out FILE.svg is missing\n" << kUsage;
    return 2;
  }
  return -1;
}

// The centre: --from, else the station's own locator where the launcher
// keeps it (and its call for the title).
bool FindCentre(MapRequest& r, std::string& station, std::ostream& err) {
  if (r.from.empty()) {
    common::StationFields fields;
    int dateFormat = 2, language = 2;
    if (!common::ReadDataFile(common::kDataFileName, fields, dateFormat, language)) {
      err << "mrdn-prefix: map: no " << common::kDataFileName
          << " in this folder to take the station's locator from; give --from LOCATOR"
             " (or set the station up with: meridan setup --call CALL --locator LOCATOR)\n";
      return false;
    }
    // The field constant counts from 1, the array from 0. station is filled only on this path, so
    // with --from the title shows the locator without a call.
    r.from = Trim(fields[size_t(common::kOwnLocatorField - 1)]);
    station = Trim(fields[0]);
    if (r.from.empty()) {
      err << "mrdn-prefix: map: " << common::kDataFileName << " holds no locator; give --from LOCATOR\n";
      return false;
    }
  }
  r.from = Upper(r.from);
  int16_t d = 0, a = 0, code = 0;
  // Run only for its code: the distance to JJ00, a valid locator, is thrown away. An invalid
  // centre is thus reported once here, and not as a bad locator for each entity in MapSvg.
  prefixdb::LocatorDistanceAzimuth(r.from, "JJ00", d, a, code);
  if (code != 0) {
    err << "mrdn-prefix: map: the centre's " << LocatorProblem(code, r.from, "") << "\n";
    return false;
  }
  return true;
}

// The entities of the prefix list, labelled with the country file's main
// prefixes where it names them.
bool ReadMapEntities(const MapRequest& r, std::vector<MapEntity>& entities, MapSummary& summary, std::ostream& err) {
  std::error_code ec;
  if (fs::is_directory(r.prefixFile, ec)) {
    err << "mrdn-prefix: map: " << r.prefixFile << " is a folder, not a prefix file\n";
    return false;
  }
  std::string bytes;
  // An empty problem means the bytes were read.
  if (std::string problem = ReadBoundedInput(r.prefixFile, kPrefixFileLimits, bytes, std::cin); !problem.empty()) {
    err << "mrdn-prefix: map: " << problem << "\n";
    return false;
  }
  entities = EntitiesOfPrefixFile(bytes);
  if (entities.empty()) {
    err << "mrdn-prefix: map: " << r.prefixFile << " holds no records\n";
    return false;
  }
  // No file was named and the default is not installed: the labels stay the shortest prefixes, and
  // mainPrefixes stays false, so the legend says so.
  if (r.countryFile.empty()) return true;
  // Within the bounds every command keeps (a gzipped file unpacked).
  std::string text;
  if (std::string problem = ReadBoundedInput(r.countryFile, kCountryFileLimits, text, std::cin); !problem.empty()) {
    err << "mrdn-prefix: map: " << problem << "\n";
    return false;
  }
  try {
    summary.mainPrefixes = UseMainPrefixes(entities, text, fs::path(r.countryFile).filename().string()) > 0;
  } catch (const CountryReadError& e) {
    err << "mrdn-prefix: map: " << Visible(e.message) << "\n";
    // A file asked for must be readable as a country file. With the default one the error is only
    // reported and the map goes on with the shortest prefixes.
    if (r.askedForCountryFile) return false;
  }
  return true;
}

}  // namespace

int RunMap(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  MapRequest r;
  // Help ends here with 0 and wrong usage with 2; later failures return 1.
  if (const int status = ParseMapOptions(args, out, err, r); status >= 0) return status;
  std::string station;
  std::vector<MapEntity> entities;
  MapSummary summary;
  if (!FindCentre(r, station, err) || !ReadMapEntities(r, entities, summary, err)) return 1;
  // Coastlines where the data is; without them the map is drawn as
  // ever, and one line says why.
  Coastlines coast;
  // Empty both when the coastlines were read and when they were not wanted, so --no-coastlines
  // prints no message. withCoast therefore has to test the option as well.
  const std::string noCoast = r.coastlines ? ReadCoastlines(r.coastFile, coast) : "";
  const bool withCoast = r.coastlines && noCoast.empty();
  const std::string svg = MapSvg(r.from, station, fs::path(r.prefixFile).filename().string(), entities, summary,
                                 withCoast ? &coast : nullptr);
  // MapSvg fills in summary, so this can be tested only after drawing. It comes before any output,
  // so an existing map is not replaced by one without dots.
  if (summary.placed == 0) {
    err << "mrdn-prefix: map: no record of " << r.prefixFile << " has a valid locator\n";
    return 1;
  }
  if (!noCoast.empty()) err << "mrdn-prefix: map: no coastlines: " << Visible(noCoast) << "\n";
  // Nothing but the SVG may go to standard output here, so the closing line of counts is left out;
  // messages go to err in either case.
  if (r.output == "-") {
    out << svg;
    return 0;
  }
  if (!WriteWhole(r.output, svg, err)) return 1;
  out << r.output << ": " << summary.placed << " entities of " << r.prefixFile << " around " << r.from << ", "
      << summary.labelled << " labelled";
  if (summary.noLocator) out << ", " << summary.noLocator << " without a valid locator left off";
  out << "\n";
  return 0;
}

}  // namespace tools
