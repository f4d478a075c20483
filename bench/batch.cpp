// The batch operations of the prefix-list editor beside their peers, each
// pair in one run:
//
//   build/bin/bench_batch [directory] [records] [geometry|pass|sort|memory]
//
//   geometry  LocatorDistanceAzimuth (from locator texts) against an exact
//             geodesic inverse, hamlib's qrb (which traces every call) and
//             the same spherical formula without the trace, pairs per
//             second on the same locator centres, and the accuracy of ours
//             and of the spherical formula against the geodesic
//   pass      the distance/angle pass over the prefix file against the same
//             number of bare LocatorDistanceAzimuth calls
//   sort      SortFile on Country, and the Sort on Country command with its
//             search-file rebuild, against an in-memory sort of the same
//             records and against GNU sort -s on the same keys (one thread
//             and its default), 324 distinct countries
//   memory    peak resident memory of the sort and of the deletion run at
//             10,000 and at the given number of records (each in a fresh
//             process)
//
// directory defaults to /tmp, records to 1,000,000.
#include <fcntl.h>
#include <hamlib/rig.h>
#include <hamlib/rotator.h>
#include <stdlib.h>
#include <unistd.h>

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "prefixedit/actions.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/locator.h"
#include "prefixedit/prefix_file.h"
#include "prefixedit/sort.h"
#include "prefixedit/delete_marked.h"
#include "prefixedit/distance_pass.h"
#include "prefixedit/sort_command.h"
#include "toolkit/screen.h"

namespace {

constexpr int kRec = 46;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string RandomLocator(std::mt19937& rng) {
  return {char('A' + rng() % 18), char('A' + rng() % 18), char('0' + rng() % 10),
          char('0' + rng() % 10), char('A' + rng() % 24), char('A' + rng() % 24)};
}

// Record n of a benchmark prefix file: varied prefixes, countries drawn
// from a pool of names (50,000; or 324, the distinct countries of the real
// list, where equal keys matter), valid locators.
std::string MakeRecord(std::mt19937& rng, unsigned countries) {
  char rec[kRec + 1];
  char country[21];
  std::snprintf(country, sizeof country, "%c%c%cLAND %05u", char('A' + rng() % 26),
                char('A' + rng() % 26), char('a' + rng() % 26), unsigned(rng() % countries));
  std::snprintf(rec, sizeof rec, "%c%c%-3u%-20s%-5s%2u%3s%5s%-6s", char('A' + rng() % 26),
                char('A' + rng() % 26), unsigned(rng() % 100), country, "EU-14",
                unsigned(rng() % 90), "", "", RandomLocator(rng).c_str());
  return std::string(rec, kRec);
}

void WritePrefixFile(const std::string& path, long records, unsigned seed, unsigned countries = 50000) {
  std::mt19937 rng(seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (long i = 0; i < records; ++i) out << MakeRecord(rng, countries);
}

int Headless(const std::function<void()>& work, std::vector<platform::ScriptStep> keys) {
  platform::HeadlessFrontEnd fe(std::move(keys));
  return platform::RunHeadless([&] { work(); return 0; }, fe);
}

void Fresh() {
  platform::ResetMachine();
  toolkit::InitToolkit();
  prefixedit::ResetEditorState();
}

volatile double g_sink;

// The spherical distance and bearing of hamlib's qrb (law of cosines on a
// sphere of 111.2 km a degree, bearing by atan2), without its trace call.
void SphericalQrb(double lon1, double lat1, double lon2, double lat2, double& km, double& az) {
  constexpr double kRad = M_PI / 180.0;
  const double p1 = lat1 * kRad, p2 = lat2 * kRad, dl = (lon2 - lon1) * kRad;
  const double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
  if (c > 0.999999999999999) {
    km = az = 0;
    return;
  }
  if (c < -0.999999) {
    km = 180.0 * 111.2;
    az = 0;
    return;
  }
  km = 111.2 * std::acos(c) / kRad;
  az = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) /
       kRad;
  az = std::fmod(360.0 + az, 360.0);
}

// How far a method's distances and bearings lie from the ellipsoidal
// geodesic, over the same pairs.
struct Error {
  double sumKm = 0, maxKm = 0, sumDeg = 0, maxDeg = 0;
  long n = 0;
  void Add(double km, double exactKm, double deg, double exactDeg) {
    const double dk = std::fabs(km - exactKm);
    double dd = std::fabs(std::fmod(deg - exactDeg + 540.0, 360.0) - 180.0);
    sumKm += dk, sumDeg += dd, ++n;
    maxKm = std::max(maxKm, dk), maxDeg = std::max(maxDeg, dd);
  }
  void Print(const char* name) const {
    std::printf("  %-40s distance mean %6.2f km max %7.2f km; bearing mean %5.2f deg max %6.2f deg\n", name,
                sumKm / double(n), maxKm, sumDeg / double(n), maxDeg);
  }
};

void Geometry() {
  rig_set_debug(RIG_DEBUG_NONE);  // its distance routine traces every call otherwise
  const int pairs = 1000000;
  std::mt19937 rng(17);
  std::vector<std::string> from(pairs), to(pairs);
  std::vector<double> lon1(pairs), lat1(pairs), lon2(pairs), lat2(pairs);
  for (int i = 0; i < pairs; ++i) {
    from[size_t(i)] = RandomLocator(rng);
    to[size_t(i)] = RandomLocator(rng);
    float a, b, c, d;
    prefixedit::ParseLocator(from[size_t(i)], a, b);
    prefixedit::ParseLocator(to[size_t(i)], c, d);
    lon1[size_t(i)] = a, lat1[size_t(i)] = b, lon2[size_t(i)] = c, lat2[size_t(i)] = d;
  }
  double best[4] = {1e9, 1e9, 1e9, 1e9};
  for (int round = 0; round < 3; ++round) {
    auto t = std::chrono::steady_clock::now();
    long sum = 0;
    for (int i = 0; i < pairs; ++i) {
      int16_t dist = 0, az = 0, e = 0;
      prefixedit::LocatorDistanceAzimuth(from[size_t(i)], to[size_t(i)], dist, az, e);
      sum += dist + az;
    }
    best[0] = std::min(best[0], Seconds(t));
    g_sink = double(sum);

    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    t = std::chrono::steady_clock::now();
    double s = 0;
    for (int i = 0; i < pairs; ++i) {
      double s12, a1, a2;
      g.Inverse(lat1[size_t(i)], lon1[size_t(i)], lat2[size_t(i)], lon2[size_t(i)], s12, a1, a2);
      s += s12 + a1;
    }
    best[1] = std::min(best[1], Seconds(t));
    g_sink = s;

    t = std::chrono::steady_clock::now();
    s = 0;
    for (int i = 0; i < pairs; ++i) {
      double d, az;
      qrb(lon1[size_t(i)], lat1[size_t(i)], lon2[size_t(i)], lat2[size_t(i)], &d, &az);
      s += d + az;
    }
    best[2] = std::min(best[2], Seconds(t));
    g_sink = s;

    t = std::chrono::steady_clock::now();
    s = 0;
    for (int i = 0; i < pairs; ++i) {
      double d, az;
      SphericalQrb(lon1[size_t(i)], lat1[size_t(i)], lon2[size_t(i)], lat2[size_t(i)], d, az);
      s += d + az;
    }
    best[3] = std::min(best[3], Seconds(t));
    g_sink = s;
  }
  std::printf("geometry, %d pairs (best of 3)\n", pairs);
  std::printf("  %-40s %12.0f pairs/s  %6.0f ns/pair\n", "LocatorDistanceAzimuth (texts)", pairs / best[0],
              best[0] * 1e9 / pairs);
  std::printf("  %-40s %12.0f pairs/s  %6.0f ns/pair  (ours %.2fx)\n", "GeographicLib Geodesic::Inverse",
              pairs / best[1], best[1] * 1e9 / pairs, best[1] / best[0]);
  std::printf("  %-40s %12.0f pairs/s  %6.0f ns/pair  (ours %.2fx)\n", "hamlib qrb (traces every call)",
              pairs / best[2], best[2] * 1e9 / pairs, best[2] / best[0]);
  std::printf("  %-40s %12.0f pairs/s  %6.0f ns/pair  (ours %.2fx)\n", "the same spherical formula, no trace",
              pairs / best[3], best[3] * 1e9 / pairs, best[3] / best[0]);

  // Accuracy against the ellipsoidal geodesic on the first 200,000 pairs
  // (ours: whole kilometres and degrees, as the programs keep them).
  Error ours, spherical;
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  for (int i = 0; i < 200000; ++i) {
    double s12, a1, a2;
    g.Inverse(lat1[size_t(i)], lon1[size_t(i)], lat2[size_t(i)], lon2[size_t(i)], s12, a1, a2);
    if (s12 < 1000.0) continue;  // same square: no bearing to compare
    const double exactKm = s12 / 1000.0, exactDeg = std::fmod(a1 + 360.0, 360.0);
    int16_t dist = 0, az = 0, e = 0;
    prefixedit::LocatorDistanceAzimuth(from[size_t(i)], to[size_t(i)], dist, az, e);
    if (e == 0) ours.Add(dist, exactKm, az, exactDeg);
    double km, deg;
    SphericalQrb(lon1[size_t(i)], lat1[size_t(i)], lon2[size_t(i)], lat2[size_t(i)], km, deg);
    spherical.Add(km, exactKm, deg, exactDeg);
  }
  std::printf("accuracy against Geodesic::Inverse (WGS84)\n");
  ours.Print("LocatorDistanceAzimuth");
  spherical.Print("spherical formula (qrb)");
}

void Pass(const std::string& dir, long records) {
  const std::string path = dir + "/meridan.prf";
  WritePrefixFile(path, records, 5);
  std::filesystem::current_path(dir);
  Fresh();
  prefixedit::Editor().Station[10] = "JO22MM";
  // Bare calls on the same locators, read into memory first.
  std::vector<std::string> locators;
  {
    std::ifstream in(path, std::ios::binary);
    std::string rec(kRec, ' ');
    while (in.read(rec.data(), kRec)) locators.push_back(rec.substr(40, 6));
  }
  auto t = std::chrono::steady_clock::now();
  long sum = 0;
  for (const std::string& loc : locators) {
    int16_t d = 0, a = 0, e = 0;
    prefixedit::LocatorDistanceAzimuth(prefixedit::Editor().Station[10], loc, d, a, e);
    sum += d + a;
  }
  const double bare = Seconds(t);
  g_sink = double(sum);
  t = std::chrono::steady_clock::now();
  Headless([] { prefixedit::DistanceAnglePass(1); },
           {platform::key::Char('y'), platform::key::Char(' ')});
  const double pass = Seconds(t);
  std::printf("distance/angle pass, %ld records\n", records);
  std::printf("  %-40s %8.3f s\n", "bare LocatorDistanceAzimuth calls", bare);
  std::printf("  %-40s %8.3f s  (%.2fx the bare calls)\n", "DistanceAnglePass (calculate)", pass,
              pass / bare);
  std::filesystem::remove(path);
}

struct Record {
  char bytes[kRec];
};

void Sort(const std::string& dir, long records) {
  const std::string path = dir + "/meridan.prf";
  // 324 distinct countries, as in the real list: long runs of equal keys.
  // Country names here start with three random letters drawn once per name.
  constexpr unsigned kCountries = 324;
  WritePrefixFile(path, records, 9, kCountries);
  // In memory: the same records, sorted on the same 20 bytes.
  std::vector<Record> all(static_cast<size_t>(records));
  {
    std::ifstream in(path, std::ios::binary);
    in.read(all[0].bytes, std::streamsize(records * kRec));
  }
  auto t = std::chrono::steady_clock::now();
  std::sort(all.begin(), all.end(),
            [](const Record& a, const Record& b) { return std::memcmp(a.bytes + 5, b.bytes + 5, 20) < 0; });
  const double memory = Seconds(t);
  // GNU sort: one line per record, key characters 6 to 25 only and stable
  // (-s: no comparison of whole lines after equal keys), bytes as they are.
  const std::string lines = dir + "/bench_batch_lines.txt";
  {
    std::ofstream out(lines, std::ios::binary | std::ios::trunc);
    std::ifstream in(path, std::ios::binary);
    std::string rec(kRec, ' ');
    while (in.read(rec.data(), kRec)) out << rec << '\n';
  }
  const std::string gnuBase = "LC_ALL=C sort -s -t '\x01' -k1.6,1.25 -o " + dir + "/bench_batch_sorted.txt ";
  double gnu[2] = {1e9, 1e9};
  int rc = 0;
  for (int k = 0; k < 3; ++k) {
    t = std::chrono::steady_clock::now();
    rc |= std::system((gnuBase + "--parallel=1 " + lines).c_str());
    gnu[0] = std::min(gnu[0], Seconds(t));
    t = std::chrono::steady_clock::now();
    rc |= std::system((gnuBase + lines).c_str());
    gnu[1] = std::min(gnu[1], Seconds(t));
  }

  // SortFile alone, then the user's Sort on Country (answer, sort, search
  // file rebuilt), each on a fresh copy of the same file.
  std::filesystem::current_path(dir);
  const std::string original = dir + "/bench_batch_original.prf";
  std::filesystem::copy_file(path, original, std::filesystem::copy_options::overwrite_existing);
  double ours = 1e9, command = 1e9;
  for (int k = 0; k < 3; ++k) {
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    Fresh();
    t = std::chrono::steady_clock::now();
    Headless([] { prefixedit::SortFile("meridan.prf", kRec, 6, 20); }, {});
    ours = std::min(ours, Seconds(t));
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(dir + "/meridan.pri");
    ::setenv("MERIDAN_FREEMEM", "100000000000", 1);
    Fresh();
    t = std::chrono::steady_clock::now();
    Headless([] { prefixedit::SortPrefixFile(2); }, {platform::key::Char('y'), platform::key::Char(' ')});
    command = std::min(command, Seconds(t));
  }

  std::printf("sort on Country, %ld records, %u distinct countries (best of 3)\n", records, kCountries);
  std::printf("  %-44s %8.3f s\n", "in-memory std::sort of the records", memory);
  std::printf("  %-44s %8.3f s%s\n", "GNU sort -s -k1.6,1.25 --parallel=1", gnu[0], rc == 0 ? "" : "  (failed)");
  std::printf("  %-44s %8.3f s\n", "GNU sort -s -k1.6,1.25, default threads", gnu[1]);
  std::printf("  %-44s %8.3f s  (%.2fx in-memory, %.2fx GNU 1 thread, %.2fx GNU default)\n",
              "SortFile (scratch copy, on disk)", ours, ours / memory, ours / gnu[0], ours / gnu[1]);
  std::printf("  %-44s %8.3f s  (%.2fx GNU 1 thread)\n", "Sort on Country command, search file rebuilt",
              command, command / gnu[0]);
  std::filesystem::remove(lines);
  std::filesystem::remove(original);
  std::filesystem::remove(dir + "/bench_batch_sorted.txt");
  std::filesystem::remove(path);
  std::filesystem::remove(dir + "/meridan.pri");
}

// One measurement in a fresh process: the child runs the work and reports
// the peak resident set of its own image (VmHWM), which a parent's
// figures do not inflate.
long PeakKb(const char* self, const std::string& what, const std::string& dir, long records) {
  const std::string path = dir + "/meridan.prf";
  WritePrefixFile(path, records, 3);
  std::filesystem::remove(dir + "/meridan.pri");
  const std::string command =
      std::string(self) + " --child " + what + " " + dir + " " + std::to_string(records);
  long kb = -1;
  if (FILE* out = ::popen(command.c_str(), "r")) {
    if (std::fscanf(out, "%ld", &kb) != 1) kb = -1;
    ::pclose(out);
  }
  std::filesystem::remove(path);
  std::filesystem::remove(dir + "/meridan.pri");
  return kb;
}

long OwnPeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int Child(const std::string& what, const std::string& dir, long records) {
  std::filesystem::current_path(dir);
  ::setenv("MERIDAN_FREEMEM", "100000000000", 1);
  Fresh();
  if (what == "sort") {
    Headless([] { prefixedit::SortPrefixFile(2); }, {platform::key::Char('y'), platform::key::Char(' ')});
  } else if (what == "delete") {
    Headless(
        [&] {
          toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
          toolkit::OpenWindow(3, 2, 21, 78, 0x1F, 1, 0);
          prefixedit::OpenPrefixFile();
          prefixedit::CountPrefixRecords();
          prefixedit::MarkTable mark(size_t(records) + 1, 0);
          for (long n = 1; n <= records; n += 10) mark[size_t(n)] = 1;
          prefixedit::DeleteMarked(mark);
        },
        {platform::key::Char('y'), platform::key::Char(' ')});
  } else if (what == "idle") {
    Headless([] {}, {});
  }
  std::printf("%ld\n", OwnPeakKb());
  return 0;
}

void Memory(const char* self, const std::string& dir, long records) {
  std::printf("peak resident memory (fresh process each)\n");
  const long idle = PeakKb(self, "idle", dir, 0);
  std::printf("  %-40s %8ld KB\n", "program start, no work", idle);
  for (const char* what : {"sort", "delete"}) {
    const long small = PeakKb(self, what, dir, 10000);
    const long large = PeakKb(self, what, dir, records);
    std::printf("  %-8s %8d records %8ld KB   %8ld records %8ld KB   (+%.1f MB)\n", what, 10000, small,
                records, large, double(large - small) / 1024.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3], std::atol(argv[4]));
  const std::string dir = std::filesystem::absolute(argc > 1 ? argv[1] : "/tmp").string() + "/bench_batch";
  const long records = argc > 2 ? std::atol(argv[2]) : 1000000;
  const std::string only = argc > 3 ? argv[3] : "";
  std::filesystem::create_directories(dir);
  if (only.empty() || only == "geometry") Geometry();
  if (only.empty() || only == "pass") Pass(dir, records);
  if (only.empty() || only == "sort") Sort(dir, records);
  if (only.empty() || only == "memory")
    Memory(std::filesystem::read_symlink("/proc/self/exe").c_str(), dir, records);
  std::filesystem::remove_all(dir);
  return 0;
}
