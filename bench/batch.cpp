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
//   distinct  the distance/angle pass over a prefix file whose locators
//             are all distinct against the same number of bare
//             LocatorDistanceAzimuth calls on them, best of three each
//   realpass  the distance/angle pass over the real list (cty.dat through
//             mrdn-prefix import) repeated to the given number of records,
//             against cp of the same file
//   delete    the deletion run (every tenth record marked) against a plain
//             in-memory filter writing the same two files with write(2),
//             and peak memory of the run at 100,000 and at the given number
//
// directory defaults to /tmp, records to 1,000,000.
#include <fcntl.h>
#include <hamlib/rig.h>
#include <sys/stat.h>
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
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "prefixdb/locator.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/sort.h"
#include "prefixedit/actions.h"
#include "prefixedit/delete_marked.h"
#include "prefixedit/distance_pass.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/progress.h"
#include "prefixedit/record_buffer.h"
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
    prefixdb::ParseLocator(from[size_t(i)], a, b);
    prefixdb::ParseLocator(to[size_t(i)], c, d);
    lon1[size_t(i)] = a, lat1[size_t(i)] = b, lon2[size_t(i)] = c, lat2[size_t(i)] = d;
  }
  double best[4] = {1e9, 1e9, 1e9, 1e9};
  for (int round = 0; round < 3; ++round) {
    auto t = std::chrono::steady_clock::now();
    long sum = 0;
    for (int i = 0; i < pairs; ++i) {
      int16_t dist = 0, az = 0, e = 0;
      prefixdb::LocatorDistanceAzimuth(from[size_t(i)], to[size_t(i)], dist, az, e);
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
    prefixdb::LocatorDistanceAzimuth(from[size_t(i)], to[size_t(i)], dist, az, e);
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
    prefixdb::LocatorDistanceAzimuth(prefixedit::Editor().Station[10], loc, d, a, e);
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
    Headless([] {
      prefixedit::FigureProgress sorting{19};  // drawn as the sort command draws it
      prefixdb::SortFile("meridan.prf", kRec, 6, 20, sorting);
    }, {});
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

std::vector<uint8_t> EveryTenthMarked(long records) {
  std::vector<uint8_t> mark(size_t(records) + 1, 0);
  for (long n = 1; n <= records; n += 10) mark[size_t(n)] = 1;
  return mark;
}

void DeleteRun(long records) {
  Headless(
      [&] {
        toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
        toolkit::OpenWindow(3, 2, 21, 78, 0x1F, 1, 0);
        prefixdb::OpenPrefixFile();
        prefixedit::CountPrefixRecords();
        prefixdb::MarkTable mark = EveryTenthMarked(records);
        prefixedit::DeleteMarked(mark);
      },
      {platform::key::Char('y'), platform::key::Char(' ')});
}

int Child(const std::string& what, const std::string& dir, long records) {
  std::filesystem::current_path(dir);
  ::setenv("MERIDAN_FREEMEM", "100000000000", 1);
  Fresh();
  if (what == "sort") {
    Headless([] { prefixedit::SortPrefixFile(2); }, {platform::key::Char('y'), platform::key::Char(' ')});
  } else if (what == "delete") {
    DeleteRun(records);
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

// Every locator distinct (1,000,000 out of the 18,662,400 six-character
// ones, drawn by a stride through them), so the pass's cache never hits:
// the pass against the bare calls on the same locators, best of three.
void DistinctPass(const std::string& dir, long records) {
  const std::string path = dir + "/meridan.prf";
  std::vector<std::string> locators;
  {
    std::mt19937 rng(21);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const uint64_t all = 18ull * 18 * 10 * 10 * 24 * 24;
    uint64_t at = 12345;
    for (long n = 0; n < records; ++n) {
      at = (at + 7919ull * 1009ull) % all;  // a stride prime to the count: no locator twice
      uint64_t v = at;
      std::string loc(6, ' ');
      loc[5] = char('A' + v % 24), v /= 24;
      loc[4] = char('A' + v % 24), v /= 24;
      loc[3] = char('0' + v % 10), v /= 10;
      loc[2] = char('0' + v % 10), v /= 10;
      loc[1] = char('A' + v % 18), v /= 18;
      loc[0] = char('A' + v % 18);
      std::string rec = MakeRecord(rng, 50000);
      rec.replace(40, 6, loc);
      out << rec;
      locators.push_back(loc);
    }
  }
  std::filesystem::current_path(dir);
  const std::string own = "JO22MM";
  double bare = 1e9, pass = 1e9;
  // Best of five, each round both in turn: the ratio is within a tenth or
  // two of 1, and a shared machine moves single runs by as much.
  for (int round = 0; round < 5; ++round) {
    auto t = std::chrono::steady_clock::now();
    long sum = 0;
    for (const std::string& loc : locators) {
      int16_t d = 0, a = 0, e = 0;
      prefixdb::LocatorDistanceAzimuth(own, loc, d, a, e);
      sum += d + a;
    }
    bare = std::min(bare, Seconds(t));
    g_sink = double(sum);
    Fresh();
    prefixedit::Editor().Station[10] = own;
    t = std::chrono::steady_clock::now();
    Headless([] { prefixedit::DistanceAnglePass(1); },
             {platform::key::Char('y'), platform::key::Char(' ')});
    pass = std::min(pass, Seconds(t));
  }
  std::printf("distance/angle pass, %ld records, every locator distinct (best of 5)\n", records);
  std::printf("  %-40s %8.3f s\n", "bare LocatorDistanceAzimuth calls", bare);
  std::printf("  %-40s %8.3f s  (%.2fx the bare calls)\n", "DistanceAnglePass (calculate)", pass, pass / bare);
  std::filesystem::remove(path);
}

// The real list repeated: the pass over real-shaped data (a few hundred
// distinct locators) against cp of the same file, each best of three.
void RealPass(const char* self, const std::string& dir, long records) {
  const std::string bin = std::filesystem::path(self).parent_path().string();
  const std::string real = dir + "/real.prf";
  std::filesystem::remove(real);
  const std::string import = bin + "/mrdn-prefix import /usr/share/hamradio-files/cty.dat --out " + real +
                             " > /dev/null";
  if (std::system(import.c_str()) != 0) {
    std::printf("realpass: mrdn-prefix import of /usr/share/hamradio-files/cty.dat failed\n");
    return;
  }
  std::string list;
  {
    std::ifstream in(real, std::ios::binary);
    list.assign(std::istreambuf_iterator<char>(in), {});
  }
  const long listRecords = long(list.size() / kRec);
  const std::string path = dir + "/meridan.prf";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (long n = 0; n < records; ++n) out.write(list.data() + (n % listRecords) * kRec, kRec);
  }
  std::filesystem::current_path(dir);
  double pass = 1e9, copy = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto t = std::chrono::steady_clock::now();
    const int rc = std::system(("cp " + path + " " + dir + "/copy.prf").c_str());
    copy = std::min(copy, Seconds(t));
    std::filesystem::remove(dir + "/copy.prf");
    if (rc != 0) std::printf("realpass: cp failed\n");
    Fresh();
    prefixedit::Editor().Station[10] = "JO22MM";
    t = std::chrono::steady_clock::now();
    Headless([] { prefixedit::DistanceAnglePass(1); },
             {platform::key::Char('y'), platform::key::Char(' ')});
    pass = std::min(pass, Seconds(t));
  }
  std::printf("distance/angle pass over the real list (%ld records) repeated to %ld records (best of 3)\n",
              listRecords, records);
  std::printf("  %-40s %8.3f s\n", "cp of the file", copy);
  std::printf("  %-40s %8.3f s  (%.2fx cp)\n", "DistanceAnglePass (calculate)", pass, pass / copy);
  std::filesystem::remove(path);
  std::filesystem::remove(real);
}

// A whole file by read(2) and back by write(2).
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return bytes;
  bytes.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}
void WriteWhole(const std::string& path, const char* bytes, size_t length, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  size_t done = 0;
  while (fd >= 0 && done < length) {
    const ssize_t w = ::write(fd, bytes + done, length - done);
    if (w <= 0) break;
    done += size_t(w);
  }
  if (fd >= 0 && sync) ::fsync(fd);
  if (fd >= 0) ::close(fd);
}

// The plain filter the deletion is measured against: the records read
// whole, the marked dropped, the new prefix file and its search file (677
// empty heads, then one node per kept record, each chained behind the end
// of its bucket) made in memory and written with write(2); with sync, the
// new prefix file is also put on disk (fsync) as the deletion does.
void PlainFilter(const std::string& in, const std::string& out, const std::string& index,
                 const std::vector<uint8_t>& mark, bool sync) {
  const std::string old = ReadWhole(in);
  const size_t count = old.size() / kRec;
  std::vector<char> kept;
  kept.reserve(old.size());
  for (size_t n = 1; n <= count; ++n)
    if (mark[n] == 0) kept.insert(kept.end(), old.data() + (n - 1) * kRec, old.data() + n * kRec);
  const size_t keptCount = kept.size() / kRec;
  std::vector<char> nodes((677 + keptCount) * 14, '\0');
  auto empty = [&](size_t node) {
    char* at = nodes.data() + (node - 1) * 14;
    at[0] = 'N';
    std::memset(at + 1, ' ', 5);
    std::memset(at + 6, 0, 8);
  };
  auto put = [](char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = char((v >> (8 * i)) & 0xFF);
  };
  std::vector<uint32_t> end(678);
  for (uint32_t b = 1; b <= 677; ++b) {
    empty(b);
    end[b] = b;
  }
  for (size_t w = 1; w <= keptCount; ++w) {
    const char* rec = kept.data() + (w - 1) * kRec;
    const unsigned c1 = uint8_t(rec[0]), c2 = uint8_t(rec[1]);
    const uint32_t b = c1 >= 'A' && c1 <= 'Z' && c2 >= 'A' && c2 <= 'Z' ? 26 * (c1 - 65) + (c2 - 65) + 1 : 677;
    const uint32_t m = uint32_t(677 + w);
    char* at = nodes.data() + (end[b] - 1) * 14;
    at[0] = 'J';
    std::memcpy(at + 1, rec, 5);
    put(at + 6, m);
    put(at + 10, uint32_t(w));
    empty(m);
    end[b] = m;
  }
  WriteWhole(out, kept.data(), kept.size(), sync);
  WriteWhole(index, nodes.data(), nodes.size(), false);
}


// The deletion run against the plain filter on the same file, best of
// three each; the files of both compared byte for byte.
void Delete(const char* self, const std::string& dir, long records) {
  const std::string source = dir + "/source.prf";
  WritePrefixFile(source, records, 3);
  const std::vector<uint8_t> mark = EveryTenthMarked(records);
  std::filesystem::current_path(dir);
  ::setenv("MERIDAN_FREEMEM", "100000000000", 1);
  double ours = 1e9, plain = 1e9, synced = 1e9;
  bool same = true;
  for (int round = 0; round < 3; ++round) {
    std::filesystem::copy_file(source, dir + "/meridan.prf", std::filesystem::copy_options::overwrite_existing);
    auto t = std::chrono::steady_clock::now();
    PlainFilter(dir + "/meridan.prf", dir + "/plain.prf", dir + "/plain.pri", mark, false);
    plain = std::min(plain, Seconds(t));
    t = std::chrono::steady_clock::now();
    PlainFilter(dir + "/meridan.prf", dir + "/plain.prf", dir + "/plain.pri", mark, true);
    synced = std::min(synced, Seconds(t));
    Fresh();
    t = std::chrono::steady_clock::now();
    DeleteRun(records);
    ours = std::min(ours, Seconds(t));
    same = same && ReadWhole(dir + "/meridan.prf") == ReadWhole(dir + "/plain.prf") &&
           ReadWhole(dir + "/meridan.pri") == ReadWhole(dir + "/plain.pri");
  }
  std::printf("deleting every tenth of %ld records (best of 3)%s\n", records,
              same ? ", both files identical to the plain filter's" : ", FILES DIFFER");
  std::printf("  %-40s %8.3f s\n", "plain filter, write(2)", plain);
  std::printf("  %-40s %8.3f s\n", "plain filter, write(2), fsync of the .prf", synced);
  std::printf("  %-40s %8.3f s  (%.2fx plain, %.2fx with fsync)\n", "DeleteMarked (headless)", ours,
              ours / plain, ours / synced);
  for (const char* f : {"meridan.prf", "meridan.pri", "plain.prf", "plain.pri", "source.prf"})
    std::filesystem::remove(dir + "/" + f);
  // Peak memory of the run in a fresh process at 100,000 records and at
  // the given number.
  const long small = PeakKb(self, "delete", dir, 100000);
  const long large = PeakKb(self, "delete", dir, records);
  std::printf("  peak memory: %ld KB at 100000 records, %ld KB at %ld (+%.1f MB)\n", small, large, records,
              double(large - small) / 1024.0);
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
  if (only.empty() || only == "distinct") DistinctPass(dir, records);
  if (only.empty() || only == "realpass") RealPass(std::filesystem::read_symlink("/proc/self/exe").c_str(), dir, records);
  if (only.empty() || only == "delete") Delete(std::filesystem::read_symlink("/proc/self/exe").c_str(), dir, records);
  std::filesystem::remove_all(dir);
  return 0;
}
