// SPDX-License-Identifier: GPL-3.0-or-later
// The batch operations of the prefix-list editor beside their peers:
//
//   build/bin/bench_batch [directory] [records] [geometry|pass|sort|memory|distinct|realpass|delete]
//
//   geometry  LocatorDistanceAzimuth (from locator texts) against an exact
//             geodesic inverse, hamlib's qrb (which traces every call) and
//             the same spherical formula without the trace, pairs per
//             second on the same locator centres, and the accuracy of ours
//             and of the spherical formula against the geodesic
//   pass      the distance/angle pass over the prefix file against the same
//             number of bare LocatorDistanceAzimuth calls (in one process)
//   sort      the Sort on Country command (sort and search-file rebuild)
//             against a same-work peer: the records sorted in memory by
//             the same quicksort, written, the search file built in memory;
//             324 distinct countries
//   memory    peak resident memory of the sort and of the deletion run at
//             10,000 and at the given number of records (each in a fresh
//             process)
//   distinct  the distance/angle pass over a prefix file whose locators
//             are all distinct against an in-place streaming pass; the
//             bare LocatorDistanceAzimuth calls on them as a floor
//   realpass  the same pass over the real list (cty.dat through
//             mrdn-prefix import) repeated to the given number of
//             records; cp of the file as a floor
//   delete    the deletion run (every tenth record marked) against a
//             streaming filter writing the same two files, and peak memory
//             of the run at 100,000 and at the given number
//
// sort, distinct, realpass and delete run product and peer as whole
// processes of this program (--run MODE RECORDS, each in a folder of its
// own on a fresh copy of the same file), in turn, the order turning round
// each round; they print the median and range of each side and of the
// ratio within a round, and check that both sides wrote the same bytes.
// directory defaults to /tmp, records to 1,000,000.
#include <fcntl.h>
#include <hamlib/rig.h>
#include <hamlib/rotator.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/peers.h"
#include "platform/dos/dos.h"
#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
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
  std::snprintf(country, sizeof country, "%c%c%cLAND %05u", char('A' + rng() % 26), char('A' + rng() % 26),
                char('a' + rng() % 26), unsigned(rng() % countries));
  std::snprintf(rec, sizeof rec, "%c%c%-3u%-20s%-5s%2u%3s%5s%-6s", char('A' + rng() % 26), char('A' + rng() % 26),
                unsigned(rng() % 100), country, "EU-14", unsigned(rng() % 90), "", "", RandomLocator(rng).c_str());
  return std::string(rec, kRec);
}

void WritePrefixFile(const std::string& path, long records, unsigned seed, unsigned countries = 50000) {
  std::mt19937 rng(seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (long i = 0; i < records; ++i) out << MakeRecord(rng, countries);
}

int Headless(const std::function<void()>& work, std::vector<platform::ScriptStep> keys) {
  platform::HeadlessFrontEnd fe(std::move(keys));
  return platform::RunHeadless(
      [&] {
        work();
        return 0;
      },
      fe);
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
  az = std::atan2(std::sin(dl) * std::cos(p2),
                  std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) /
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
  // Five rounds, all four in each; the ratios are taken within a round.
  std::vector<double> best[4];
  for (int round = 0; round < 5; ++round) {
    auto t = std::chrono::steady_clock::now();
    long sum = 0;
    for (int i = 0; i < pairs; ++i) {
      int16_t dist = 0, az = 0, e = 0;
      prefixdb::LocatorDistanceAzimuth(from[size_t(i)], to[size_t(i)], dist, az, e);
      sum += dist + az;
    }
    best[0].push_back(Seconds(t));
    g_sink = double(sum);

    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    t = std::chrono::steady_clock::now();
    double s = 0;
    for (int i = 0; i < pairs; ++i) {
      double s12, a1, a2;
      g.Inverse(lat1[size_t(i)], lon1[size_t(i)], lat2[size_t(i)], lon2[size_t(i)], s12, a1, a2);
      s += s12 + a1;
    }
    best[1].push_back(Seconds(t));
    g_sink = s;

    t = std::chrono::steady_clock::now();
    s = 0;
    for (int i = 0; i < pairs; ++i) {
      double d, az;
      qrb(lon1[size_t(i)], lat1[size_t(i)], lon2[size_t(i)], lat2[size_t(i)], &d, &az);
      s += d + az;
    }
    best[2].push_back(Seconds(t));
    g_sink = s;

    t = std::chrono::steady_clock::now();
    s = 0;
    for (int i = 0; i < pairs; ++i) {
      double d, az;
      SphericalQrb(lon1[size_t(i)], lat1[size_t(i)], lon2[size_t(i)], lat2[size_t(i)], d, az);
      s += d + az;
    }
    best[3].push_back(Seconds(t));
    g_sink = s;
  }
  std::printf("geometry, %d pairs (5 rounds: median ns a pair; peer / ours within a round, median and range)\n",
              pairs);
  const char* names[4] = {"LocatorDistanceAzimuth (texts)", "GeographicLib Geodesic::Inverse",
                          "hamlib qrb (traces every call)", "the same spherical formula, no trace"};
  for (int k = 0; k < 4; ++k) {
    std::vector<double> ratio;
    for (size_t r = 0; r < best[k].size(); ++r) ratio.push_back(best[k][r] / best[0][r]);
    std::printf("  %-40s %6.0f ns/pair%s%s\n", names[k], paired::Median(best[k]) * 1e9 / pairs,
                k ? "  peer / ours " : "", k ? paired::Range(ratio, 1, "%.2f").c_str() : "");
  }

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
  common::Common().Station[common::kOwnLocatorField - 1] = "JO22MM";
  // Bare calls on the same locators, read into memory first.
  std::vector<std::string> locators;
  {
    std::ifstream in(path, std::ios::binary);
    std::string rec(kRec, ' ');
    while (in.read(rec.data(), kRec)) locators.emplace_back(prefixdb::FieldIn(rec, prefixdb::kLocatorField));
  }
  auto t = std::chrono::steady_clock::now();
  long sum = 0;
  for (const std::string& loc : locators) {
    int16_t d = 0, a = 0, e = 0;
    prefixdb::LocatorDistanceAzimuth(common::Common().Station[common::kOwnLocatorField - 1], loc, d, a, e);
    sum += d + a;
  }
  const double bare = Seconds(t);
  g_sink = double(sum);
  t = std::chrono::steady_clock::now();
  Headless([] { prefixedit::DistanceAnglePass(prefixedit::PassMode::Calculate); },
           {platform::key::Char('y'), platform::key::Char(' ')});
  const double pass = Seconds(t);
  std::printf("distance/angle pass, %ld records\n", records);
  std::printf("  %-40s %8.3f s\n", "bare LocatorDistanceAzimuth calls", bare);
  std::printf("  %-40s %8.3f s  (%.2fx the bare calls)\n", "DistanceAnglePass (calculate)", pass, pass / bare);
  std::filesystem::remove(path);
}

// Each side of a pair works in a folder of its own, from the same source
// file; this puts the source there as meridan.prf (untimed) and removes
// what a run before left.
void Prepare(const std::string& source, const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (const char* f : {"meridan.pri", "meridan.prf.new", "meridan.pri.new"})
    std::filesystem::remove(folder + "/" + f);
  std::filesystem::copy_file(source, folder + "/meridan.prf", std::filesystem::copy_options::overwrite_existing);
}

// Whether both sides left the same prefix file and search file.
bool SameFiles(const std::string& a, const std::string& b) {
  for (const char* f : {"meridan.prf", "meridan.pri"})
    if (peers::ReadWhole(a + "/" + f) != peers::ReadWhole(b + "/" + f)) return false;
  return true;
}

constexpr int kRounds = 7;

// A child forked from this process starts with this process's pages
// counted as its own, so its rusage peak is this process's size at the
// fork; each side of a pair writes the peak of its own image (VmHWM, taken
// after the exec) into peak.kb instead.
long OwnPeakKb();
paired::Run WithOwnPeak(paired::Run r, const std::string& folder) {
  std::ifstream in(folder + "/peak.kb");
  long kb = 0;
  r.peakKb = in >> kb ? kb : 0;
  return r;
}

// The product (run mode `mode` of this program, the editor's own code)
// against the peer (mode `peerMode`), each a whole process in its own
// folder on a fresh copy of source, in turn; the files of both compared
// after every round when compared.
paired::Figures Pair(const char* self, const std::string& dir, const std::string& source, long records,
                     const std::string& mode, const std::string& peerMode, bool compared = true) {
  const std::string mine = dir + "/product", theirs = dir + "/peer", n = std::to_string(records);
  return paired::InTurn(
      kRounds,
      [&] {
        Prepare(source, mine);
        return WithOwnPeak(paired::Process({self, "--run", mode, n}, mine), mine);
      },
      [&] {
        Prepare(source, theirs);
        return WithOwnPeak(paired::Process({self, "--run", peerMode, n}, theirs), theirs);
      },
      [&] { return !compared || SameFiles(mine, theirs); });
}

// The peer of the sort: the records read whole, sorted in memory by the
// quicksort the command's order is defined by (Hoare partition around the
// middle record's key, compared as unsigned bytes), written back beside
// the file and put in its place on disk, then the search file built in
// memory and written.
void SortPeer() {
  std::string all = peers::ReadWhole("meridan.prf");
  const size_t n = all.size() / kRec;
  char* rec = all.data();
  constexpr size_t keyAt = 5, keyLen = 20;
  const auto key = [&](size_t k) { return rec + k * kRec + keyAt; };
  std::vector<std::pair<long, long>> pending{{0, long(n) - 1}};
  char pivot[keyLen], swap[kRec];
  while (!pending.empty()) {
    auto [lo, hi] = pending.back();
    pending.pop_back();
    if (lo >= hi) continue;
    std::memcpy(pivot, key(size_t((lo + hi) / 2)), keyLen);
    long i = lo, j = hi;
    do {
      while (std::memcmp(key(size_t(i)), pivot, keyLen) < 0 && i < hi) ++i;
      while (std::memcmp(key(size_t(j)), pivot, keyLen) > 0 && j > lo) --j;
      if (i <= j) {
        if (i != j) {
          std::memcpy(swap, rec + size_t(i) * kRec, kRec);
          std::memcpy(rec + size_t(i) * kRec, rec + size_t(j) * kRec, kRec);
          std::memcpy(rec + size_t(j) * kRec, swap, kRec);
        }
        ++i;
        --j;
      }
    } while (i <= j);
    pending.emplace_back(i, hi);
    pending.emplace_back(lo, j);
  }
  if (!peers::ReplaceFile("meridan.prf", all.data(), all.size())) std::exit(1);
  std::vector<char> prefixes(n * 5);
  for (size_t k = 0; k < n; ++k) std::memcpy(&prefixes[k * 5], rec + k * kRec, 5);
  const std::vector<char> nodes = peers::SearchFile(prefixes);
  if (!peers::ReplaceFile("meridan.pri", nodes.data(), nodes.size())) std::exit(1);
}

// Sort on Country (the command: the question answered, the sort, the
// search file rebuilt) against the same-work peer, both as whole
// processes in turn; 324 distinct countries as in the real list, so long
// runs of equal keys.
void Sort(const char* self, const std::string& dir, long records) {
  const std::string source = dir + "/source.prf";
  constexpr unsigned kCountries = 324;
  WritePrefixFile(source, records, 9, kCountries);
  const paired::Figures f = Pair(self, dir, source, records, "sort", "sort-peer");
  std::printf("sort on Country, %ld records, %u distinct countries, whole processes in turn%s\n", records, kCountries,
              f.ok ? ", both files identical" : "");
  paired::Print("Sort on Country command (sort, search file)", "peer: sort in memory, write, build index", f);
  std::filesystem::remove(source);
}

// One measurement in a fresh process: the child runs the work and reports
// the peak resident set of its own image (VmHWM), which a parent's
// figures do not inflate.
long PeakKb(const char* self, const std::string& what, const std::string& dir, long records) {
  const std::string path = dir + "/meridan.prf";
  WritePrefixFile(path, records, 3);
  std::filesystem::remove(dir + "/meridan.pri");
  const std::string command = std::string(self) + " --child " + what + " " + dir + " " + std::to_string(records);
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
    Headless([] { prefixedit::SortPrefixFile(prefixedit::SortKey::Country); },
             {platform::key::Char('y'), platform::key::Char(' ')});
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
    std::printf("  %-8s %8d records %8ld KB   %8ld records %8ld KB   (+%.1f MB)\n", what, 10000, small, records,
                large, double(large - small) / 1024.0);
  }
}

// The peer of the distance/angle pass: one in-place streaming pass over
// the file, a chunk read and written back at a time, each record's two
// fields from the same geometry, blanks where the geometry refuses; the
// fields of recent locators are remembered in a small direct-mapped table
// (a real list has a few hundred locators; distinct ones cost a probe).
void PassPeer() {
  const prefixdb::FromLocator own = prefixdb::PrepareFromLocator("JO22MM");
  const int fd = ::open("meridan.prf", O_RDWR | O_CLOEXEC);
  if (fd < 0) std::exit(1);
  struct Known {
    char locator[6];
    bool used = false;
    char fields[8];
  };
  std::vector<Known> known(4096);
  std::vector<char> chunk(peers::kChunkRecords * kRec);
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
    if (got <= 0) break;
    const size_t n = size_t(got) / kRec;
    for (size_t i = 0; i < n; ++i) {
      char* rec = chunk.data() + i * kRec;
      uint64_t key = 0;
      std::memcpy(&key, rec + 40, 6);
      Known& slot = known[(key * 0x9E3779B97F4A7C15ull) >> 52];
      if (!slot.used || std::memcmp(slot.locator, rec + 40, 6) != 0) {
        int16_t distance = 0, azimuth = 0, error = 0;
        prefixdb::LocatorDistanceAzimuth(own, std::string_view(rec + 40, 6), distance, azimuth, error);
        if (error != 0) {
          std::memset(slot.fields, ' ', 8);
        } else {
          peers::Field(azimuth, 3, slot.fields);
          peers::Field(distance, 5, slot.fields + 3);
        }
        std::memcpy(slot.locator, rec + 40, 6);
        slot.used = true;
      }
      std::memcpy(rec + 32, slot.fields, 8);
    }
    if (::pwrite(fd, chunk.data(), n * kRec, at) != ssize_t(n * kRec)) std::exit(1);
    at += off_t(n * kRec);
    if (n < peers::kChunkRecords) break;
  }
  if (::close(fd) != 0) std::exit(1);
}

// The pass (run mode "pass": the editor's DistanceAnglePass, answered y)
// against its peer, whole processes in turn, both files compared.
void PairedPass(const char* self, const std::string& dir, const std::string& source, long records,
                const char* title) {
  const paired::Figures f = Pair(self, dir, source, records, "pass", "pass-peer");
  std::printf("%s, whole processes in turn%s\n", title, f.ok ? ", both files identical" : "");
  paired::Print("DistanceAnglePass (calculate)", "peer: in-place streaming pass", f);
}

// Every locator distinct (1,000,000 out of the 18,662,400 six-character
// ones, drawn by a stride through them), so neither the pass's cache nor
// the peer's map ever hits. Beside the pair, the floor of the geometry:
// the same number of bare LocatorDistanceAzimuth calls in this process.
void DistinctPass(const char* self, const std::string& dir, long records) {
  const std::string source = dir + "/source.prf";
  std::vector<std::string> locators;
  {
    std::mt19937 rng(21);
    std::ofstream out(source, std::ios::binary | std::ios::trunc);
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
  std::vector<double> bare;
  for (int round = 0; round < kRounds; ++round) {
    auto t = std::chrono::steady_clock::now();
    long sum = 0;
    for (const std::string& loc : locators) {
      int16_t d = 0, a = 0, e = 0;
      prefixdb::LocatorDistanceAzimuth("JO22MM", loc, d, a, e);
      sum += d + a;
    }
    bare.push_back(Seconds(t));
    g_sink = double(sum);
  }
  PairedPass(self, dir, source, records,
             ("distance/angle pass, " + std::to_string(records) + " records, every locator distinct").c_str());
  std::printf("  %-44s %s s (floor, in this process)\n", "bare LocatorDistanceAzimuth calls",
              paired::Range(bare, 1, "%.4f").c_str());
  std::filesystem::remove(source);
}

// The real list (cty.dat through mrdn-prefix import) repeated to the given
// number of records: the pass over real-shaped data (a few hundred
// distinct locators) against its peer, and cp of the file as a floor.
void RealPass(const char* self, const std::string& dir, long records) {
  const std::string bin = std::filesystem::path(self).parent_path().string();
  const std::string real = dir + "/real.prf";
  std::filesystem::remove(real);
  const paired::Run imported =
      paired::Process({bin + "/mrdn-prefix", "import", "/usr/share/hamradio-files/cty.dat", "--out", real}, dir);
  if (!imported.ok) {
    std::printf("realpass: mrdn-prefix import of /usr/share/hamradio-files/cty.dat failed\n");
    return;
  }
  const std::string list = peers::ReadWhole(real);
  const long listRecords = long(list.size() / kRec);
  const std::string source = dir + "/source.prf";
  {
    std::ofstream out(source, std::ios::binary | std::ios::trunc);
    for (long n = 0; n < records; ++n) out.write(list.data() + (n % listRecords) * kRec, kRec);
  }
  PairedPass(self, dir, source, records,
             ("distance/angle pass over the real list (" + std::to_string(listRecords) + " records) repeated to " +
              std::to_string(records))
                 .c_str());
  std::vector<double> copy;
  for (int round = 0; round < kRounds; ++round) {
    const paired::Run r = paired::Process({"/bin/cp", source, dir + "/copy.prf"}, dir);
    copy.push_back(r.seconds);
    std::filesystem::remove(dir + "/copy.prf");
  }
  std::printf("  %-44s %s s (floor)\n", "cp of the file", paired::Range(copy, 1, "%.4f").c_str());
  std::filesystem::remove(source);
  std::filesystem::remove(real);
}

// The deletion run (every tenth record marked) against the streaming
// filter, whole processes in turn, both files compared; then peak memory
// of the run at 100,000 records and at the given number.
void Delete(const char* self, const std::string& dir, long records) {
  const std::string source = dir + "/source.prf";
  WritePrefixFile(source, records, 3);
  const paired::Figures f = Pair(self, dir, source, records, "delete", "delete-peer");
  std::printf("deleting every tenth of %ld records, whole processes in turn%s\n", records,
              f.ok ? ", both files identical" : "");
  paired::Print("DeleteMarked (headless)", "peer: streaming filter, index in memory", f);
  std::filesystem::remove(source);
  const long small = PeakKb(self, "delete", dir, 100000);
  const long large = PeakKb(self, "delete", dir, records);
  std::printf("  peak memory: %ld KB at 100000 records, %ld KB at %ld (+%.1f MB)\n", small, large, records,
              double(large - small) / 1024.0);
}

// One side of a pair, in the current folder: the editor's own code or
// its peer.
int RunWork(const std::string& mode, long records);
int RunMode(const std::string& mode, long records) {
  std::filesystem::remove("peak.kb");
  const int rc = RunWork(mode, records);
  std::ofstream("peak.kb") << OwnPeakKb() << "\n";
  return rc;
}
int RunWork(const std::string& mode, long records) {
  ::setenv("MERIDAN_FREEMEM", "100000000000", 1);
  Fresh();
  const std::vector<platform::ScriptStep> yes = {platform::key::Char('y'), platform::key::Char(' ')};
  if (mode == "sort") {
    Headless([] { prefixedit::SortPrefixFile(prefixedit::SortKey::Country); }, yes);
  } else if (mode == "sort-peer") {
    SortPeer();
  } else if (mode == "pass") {
    common::Common().Station[common::kOwnLocatorField - 1] = "JO22MM";
    Headless([] { prefixedit::DistanceAnglePass(prefixedit::PassMode::Calculate); }, yes);
  } else if (mode == "pass-peer") {
    PassPeer();
  } else if (mode == "delete") {
    DeleteRun(records);
  } else if (mode == "delete-peer") {
    return peers::Delete("meridan.prf", "meridan.pri", EveryTenthMarked(records)) ? 0 : 1;
  } else {
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3], std::atol(argv[4]));
  if (argc == 4 && std::string(argv[1]) == "--run") return RunMode(argv[2], std::atol(argv[3]));
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string dir = std::filesystem::absolute(argc > 1 ? argv[1] : "/tmp").string() + "/bench_batch";
  const long records = argc > 2 ? std::atol(argv[2]) : 1000000;
  const std::string only = argc > 3 ? argv[3] : "";
  std::filesystem::create_directories(dir);
  if (only.empty() || only == "geometry") Geometry();
  if (only.empty() || only == "pass") Pass(dir, records);
  if (only.empty() || only == "sort") Sort(self.c_str(), dir, records);
  if (only.empty() || only == "memory") Memory(self.c_str(), dir, records);
  if (only.empty() || only == "distinct") DistinctPass(self.c_str(), dir, records);
  if (only.empty() || only == "realpass") RealPass(self.c_str(), dir, records);
  if (only.empty() || only == "delete") Delete(self.c_str(), dir, records);
  std::filesystem::remove_all(dir);
  return 0;
}
