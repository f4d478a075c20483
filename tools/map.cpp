#include "tools/map.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "common/station.h"
#include "host/station_file.h"
#include "platform/cp437.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/locator.h"
#include "prefixedit/prefix_file.h"
#include "tools/distance.h"
#include "tools/geo_options.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: mrdn-prefix map [--from LOCATOR] [--prefix-file FILE] --out FILE.svg\n"
    "  An azimuthal equidistant map centred on LOCATOR (default: the station's\n"
    "  locator in MERIDAN.DAT of the current folder), one dot per entity of the\n"
    "  prefix list FILE (default meridan.prf) labelled with its main prefix,\n"
    "  placed by the prefix-list editor's distance and beam heading; rings every\n"
    "  5,000 km, bearings round the edge. One A4 page, black on white.\n"
    "  --out -  writes the SVG to standard output.\n";

// Page geometry in millimetres (the SVG's user unit): A4 portrait.
constexpr double kPageWidth = 210, kPageHeight = 297;
constexpr double kCx = 105, kCy = 130, kRadius = 92;
constexpr double kEdgeKm = 20004;  // the antipode, as far as the method goes
constexpr double kLabelSize = 2.3;                  // about 6.5 pt
constexpr double kCharWidth = 0.6 * kLabelSize;     // monospaced
constexpr double kLabelHeight = 0.75 * kLabelSize;  // capitals and digits
constexpr double kPi = 3.14159265358979323846;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Trim(std::string s) {
  s = TrimRight(s);
  size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return s.substr(a);
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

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

std::string F(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

struct Box {
  double x0, y0, x1, y1;
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

bool InsideDisc(const Box& b, double radius) {
  for (double x : {b.x0, b.x1})
    for (double y : {b.y0, b.y1})
      if (std::hypot(x - kCx, y - kCy) > radius) return false;
  return true;
}

// Point of the map for a distance and a heading clockwise from north.
void Place(double km, double degrees, double& x, double& y) {
  const double r = kRadius * std::min(km, kEdgeKm) / kEdgeKm;
  x = kCx + r * std::sin(degrees * kPi / 180);
  y = kCy - r * std::cos(degrees * kPi / 180);
}

std::string Thousands(int n) {
  std::string s = std::to_string(n);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
  return s;
}

bool WriteWhole(const std::string& name, const std::string& bytes, std::ostream& err) {
  const std::string temp = name + ".new";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    if (!o) {
      err << "mrdn-prefix: map: cannot create " << temp << ": " << std::strerror(errno) << "\n";
      return false;
    }
    o.write(bytes.data(), std::streamsize(bytes.size()));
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
  prefixedit::ResetEditorState();
  const prefixedit::EditorState& e = prefixedit::Editor();
  const size_t n = (bytes.size() + prefixedit::kRecordLength - 1) / prefixedit::kRecordLength;
  for (size_t i = 0; i < n; ++i) {
    prefixedit::SetRecordFromImage(bytes.substr(i * prefixedit::kRecordLength, prefixedit::kRecordLength));
    const std::string country = platform::Cp437ToUtf8(Trim(e.Country));
    const std::string prefix = Trim(e.Prefix);
    auto [it, fresh] = byCountry.emplace(country, entities.size());
    if (fresh) entities.push_back({country, prefix, TrimRight(e.Locator), 0, 0, 0});
    MapEntity& m = entities[it->second];
    ++m.Records;
    if (!prefix.empty() && (m.MainPrefix.empty() || prefix.size() < m.MainPrefix.size())) {
      m.MainPrefix = prefix;
      m.Locator = TrimRight(e.Locator);
    }
  }
  return entities;
}

std::string MapSvg(const std::string& centre, const std::string& station, const std::string& source,
                   std::vector<MapEntity> entities, MapSummary& summary) {
  summary = MapSummary{};
  std::vector<MapEntity> placed;
  for (MapEntity& m : entities) {
    int16_t code = 0;
    prefixedit::LocatorDistanceAzimuth(centre, m.Locator, m.Distance, m.Azimuth, code);
    if (code != 0) {
      ++summary.noLocator;
      continue;
    }
    placed.push_back(m);
  }
  summary.placed = int(placed.size());

  std::ostringstream s;
  s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 "
    << kPageWidth << " " << kPageHeight << "\" font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\">\n"
    << "<rect width=\"" << kPageWidth << "\" height=\"" << kPageHeight << "\" fill=\"white\"/>\n";

  // Title.
  s << "<text x=\"" << kCx << "\" y=\"13\" font-size=\"5\" font-weight=\"bold\" text-anchor=\"middle\">"
    << Xml("Beam headings from " + centre + (station.empty() ? "" : " (" + station + ")")) << "</text>\n"
    << "<text x=\"" << kCx << "\" y=\"19.5\" font-size=\"3\" text-anchor=\"middle\">"
    << "Azimuthal equidistant map: true distance and bearing from the centre</text>\n";

  // Rings, radial lines and the compass round the edge.
  std::vector<Box> taken;
  s << "<g fill=\"none\" stroke=\"black\">\n";
  for (int km = 5000; km < kEdgeKm; km += 5000)
    s << "<circle cx=\"" << kCx << "\" cy=\"" << kCy << "\" r=\"" << F(kRadius * km / kEdgeKm)
      << "\" stroke-width=\"0.2\" stroke-dasharray=\"1.2 0.8\"/>\n";
  s << "<circle cx=\"" << kCx << "\" cy=\"" << kCy << "\" r=\"" << kRadius << "\" stroke-width=\"0.4\"/>\n";
  for (int deg = 0; deg < 360; deg += 30) {
    double x, y;
    Place(kEdgeKm, deg, x, y);
    s << "<line x1=\"" << kCx << "\" y1=\"" << kCy << "\" x2=\"" << F(x) << "\" y2=\"" << F(y)
      << "\" stroke-width=\"0.1\" stroke-dasharray=\"0.3 1.2\"/>\n";
  }
  for (int deg = 0; deg < 360; deg += 5) {
    const double len = deg % 30 == 0 ? 2.5 : deg % 10 == 0 ? 1.6 : 0.8;
    const double a = deg * kPi / 180;
    s << "<line x1=\"" << F(kCx + kRadius * std::sin(a)) << "\" y1=\"" << F(kCy - kRadius * std::cos(a))
      << "\" x2=\"" << F(kCx + (kRadius + len) * std::sin(a)) << "\" y2=\""
      << F(kCy - (kRadius + len) * std::cos(a)) << "\" stroke-width=\"0.25\"/>\n";
  }
  s << "</g>\n<g font-size=\"3.2\" text-anchor=\"middle\">\n";
  for (int deg = 0; deg < 360; deg += 30) {
    const char* names[] = {"N", "E", "S", "W"};
    const std::string text = deg % 90 == 0 ? names[deg / 90] : std::to_string(deg);
    const double a = deg * kPi / 180, r = kRadius + 5.2;
    s << "<text x=\"" << F(kCx + r * std::sin(a)) << "\" y=\"" << F(kCy - r * std::cos(a) + 1.15) << "\""
      << (deg % 90 == 0 ? " font-weight=\"bold\"" : "") << ">" << text << "</text>\n";
  }
  s << "</g>\n<g font-size=\"2.2\" fill=\"black\">\n";
  // Ring distances just inside each ring, a little east of north.
  for (int km = 5000; km <= 20000; km += 5000) {
    const std::string text = Thousands(km) + " km";
    const double r = kRadius * std::min<double>(km, kEdgeKm) / kEdgeKm;
    const double x = kCx + 1.0, y = kCy - r + 2.6;
    s << "<text x=\"" << F(x) << "\" y=\"" << F(y) << "\">" << text << "</text>\n";
    taken.push_back({x - 0.3, y - 2.0, x + 0.6 * 2.2 * double(text.size()) + 0.3, y + 0.5});
  }
  s << "</g>\n";

  // The station at the centre.
  s << "<g stroke=\"black\" stroke-width=\"0.35\"><line x1=\"" << kCx - 2 << "\" y1=\"" << kCy << "\" x2=\""
    << kCx + 2 << "\" y2=\"" << kCy << "\"/><line x1=\"" << kCx << "\" y1=\"" << kCy - 2 << "\" x2=\"" << kCx
    << "\" y2=\"" << kCy + 2 << "\"/></g>\n";
  taken.push_back({kCx - 2.2, kCy - 2.2, kCx + 2.2, kCy + 2.2});

  // Dots first, every one of them an obstacle for the labels.
  std::vector<double> xs(placed.size()), ys(placed.size());
  std::vector<Box> dots;
  s << "<g fill=\"black\">\n";
  for (size_t i = 0; i < placed.size(); ++i) {
    Place(placed[i].Distance, placed[i].Azimuth, xs[i], ys[i]);
    dots.push_back({xs[i] - 0.55, ys[i] - 0.55, xs[i] + 0.55, ys[i] + 0.55});
    s << "<circle cx=\"" << F(xs[i]) << "\" cy=\"" << F(ys[i]) << "\" r=\"0.5\"><title>"
      << Xml(placed[i].MainPrefix + " " + placed[i].Country + ": " + std::to_string(placed[i].Distance) +
             " km, " + std::to_string(placed[i].Azimuth) + " degrees")
      << "</title></circle>\n";
  }
  s << "</g>\n";

  // Labels: the entities with most prefixes first (the large countries),
  // each beside its dot where there is room, else a little away with a
  // leader line; where the map is too crowded the dot stays unlabelled.
  std::vector<size_t> order(placed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (placed[a].Records != placed[b].Records) return placed[a].Records > placed[b].Records;
    return placed[a].Distance < placed[b].Distance;
  });
  std::ostringstream labels, leaders;
  for (size_t i : order) {
    const std::string& text = placed[i].MainPrefix;
    if (text.empty()) continue;
    const double w = kCharWidth * double(text.size()), h = kLabelHeight;
    const double x = xs[i], y = ys[i];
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
    for (double reach : {3.0, 4.5, 6.0}) {
      for (int k = 0; k < 8; ++k) {
        const double a = k * kPi / 4;
        const double cx = x + (reach + w / 2) * std::cos(a), cy = y + (reach + h / 2) * std::sin(a);
        candidates.push_back({{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}, true});
      }
    }
    for (const auto& [b, leader] : candidates) {
      Box padded{b.x0 - 0.15, b.y0 - 0.15, b.x1 + 0.15, b.y1 + 0.15};
      if (!InsideDisc(b, kRadius - 0.3)) continue;
      bool free = true;
      for (const Box& t : taken) free = free && !padded.Overlaps(t);
      for (size_t d = 0; d < dots.size() && free; ++d) free = d == i || !padded.Overlaps(dots[d]);
      if (!free) continue;
      taken.push_back(padded);
      labels << "<text x=\"" << F(b.x0) << "\" y=\"" << F(b.y1) << "\">" << Xml(text) << "</text>\n";
      if (leader) {
        const double lx = std::clamp(x, b.x0, b.x1), ly = std::clamp(y, b.y0, b.y1);
        leaders << "<line x1=\"" << F(x) << "\" y1=\"" << F(y) << "\" x2=\"" << F(lx) << "\" y2=\"" << F(ly)
                << "\"/>\n";
      }
      ++summary.labelled;
      break;
    }
  }
  s << "<g stroke=\"black\" stroke-width=\"0.12\">\n" << leaders.str() << "</g>\n";
  s << "<g font-size=\"" << kLabelSize << "\" fill=\"black\">\n" << labels.str() << "</g>\n";

  // Legend under the map.
  const int unlabelled = summary.placed - summary.labelled;
  std::vector<std::string> legend = {
      "Each dot is one entity (country) of " + source + ", labelled with its shortest prefix and",
      "placed at the distance and beam heading the prefix-list editor computes from " + centre + ".",
      "Rings every 5,000 km; the edge is the antipode, " + Thousands(int(kEdgeKm)) +
          " km away. Bearings in degrees from true north.",
      std::to_string(summary.placed) + " entities, " + std::to_string(summary.labelled) + " labelled" +
          (unlabelled ? "; " + std::to_string(unlabelled) + " dots without a label where the map is crowded" : "") +
          (summary.noLocator ? "; " + std::to_string(summary.noLocator) + " left off (no valid locator)" : "") + ".",
  };
  s << "<g font-size=\"2.8\" fill=\"black\">\n";
  double y = kCy + kRadius + 17;
  for (const std::string& line : legend) {
    s << "<text x=\"14\" y=\"" << F(y) << "\">" << Xml(line) << "</text>\n";
    y += 4.4;
  }
  s << "</g>\n</svg>\n";
  return s.str();
}

int RunMap(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedOptions parsed;
  if (!ParseCommandOptions("map", args,
                           {{"from", required_argument, nullptr, 'f'},
                            {"prefix-file", required_argument, nullptr, 'p'},
                            {"out", required_argument, nullptr, 'o'}},
                           "f:p:o:", kUsage, parsed, err))
    return 2;
  if (parsed.Help) {
    out << kUsage;
    return 0;
  }
  std::string from, prefixFile = "meridan.prf", output;
  for (const auto& [option, value] : parsed.Options)
    (option == 'f' ? from : option == 'p' ? prefixFile : output) = value;
  if (!parsed.Operands.empty()) {
    err << "mrdn-prefix: map: unexpected argument \"" << parsed.Operands[0] << "\"\n" << kUsage;
    return 2;
  }
  if (output.empty()) {
    err << "mrdn-prefix: map: --out FILE.svg is missing\n" << kUsage;
    return 2;
  }

  std::string station;
  if (from.empty()) {
    // The station's own locator, where the launcher keeps it.
    common::StationFields fields;
    int dateFormat = 2, language = 2;
    if (!host::ReadDataFile(host::kDataFileName, fields, dateFormat, language)) {
      err << "mrdn-prefix: map: no " << host::kDataFileName
          << " in this folder to take the station's locator from; give --from LOCATOR"
             " (or set the station up with: meridan setup --call CALL --locator LOCATOR)\n";
      return 1;
    }
    from = Trim(fields[size_t(common::kOwnLocatorField - 1)]);
    station = Trim(fields[0]);
    if (from.empty()) {
      err << "mrdn-prefix: map: " << host::kDataFileName << " holds no locator; give --from LOCATOR\n";
      return 1;
    }
  }
  from = Upper(from);
  {
    int16_t d = 0, a = 0, code = 0;
    prefixedit::LocatorDistanceAzimuth(from, "JJ00", d, a, code);
    if (code != 0) {
      err << "mrdn-prefix: map: the centre's " << LocatorProblem(code, from, "") << "\n";
      return 1;
    }
  }

  std::error_code ec;
  if (fs::is_directory(prefixFile, ec)) {
    err << "mrdn-prefix: map: " << prefixFile << " is a folder, not a prefix file\n";
    return 1;
  }
  std::ifstream in(prefixFile, std::ios::binary);
  if (!in) {
    err << "mrdn-prefix: map: cannot open the prefix file " << prefixFile << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::vector<MapEntity> entities = EntitiesOfPrefixFile(bytes.str());
  if (entities.empty()) {
    err << "mrdn-prefix: map: " << prefixFile << " holds no records\n";
    return 1;
  }
  MapSummary summary;
  const std::string svg = MapSvg(from, station, fs::path(prefixFile).filename().string(), entities, summary);
  if (summary.placed == 0) {
    err << "mrdn-prefix: map: no record of " << prefixFile << " has a valid locator\n";
    return 1;
  }
  if (output == "-") {
    out << svg;
    return 0;
  }
  if (!WriteWhole(output, svg, err)) return 1;
  out << output << ": " << summary.placed << " entities of " << prefixFile << " around " << from << ", "
      << summary.labelled << " labelled";
  if (summary.noLocator) out << ", " << summary.noLocator << " without a valid locator left off";
  out << "\n";
  return 0;
}

}  // namespace tools
