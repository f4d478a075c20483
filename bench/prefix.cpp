// SPDX-License-Identifier: GPL-3.0-or-later
// Search-file benchmarks: `mrdn-prefix index` over synthetic prefix files of
// 10,000 to 4,000,000 records (prefixes drawn from the real country list,
// so the buckets are as skewed as in real use) against a same-work peer
// that builds the index in memory and writes it at once, whole processes
// in turn, the files compared, a plain write(2) of as many bytes beside
// them; the first lookup of a fresh process at 10,000 and 1,000,000
// records; and lookups over the real-data file.
//
//   build/bin/bench_prefix [cty.dat] [first]
//
// The first lookup after the search file is opened (cold: a fresh process,
// nothing of the index in memory yet) is timed on files of 10,000 and
// 1,000,000 records, each call sign in a process of its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/peers.h"
#include "platform/dos/dos.h"
#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/create_searchfile.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_buffer.h"
#include "toolkit/screen.h"
#include "tools/country_file.h"

namespace fs = std::filesystem;
using namespace prefixedit;
using namespace prefixdb;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::vector<tools::CountryPrefix> RealPrefixes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  tools::ImportSummary summary;
  try {
    return tools::ParseCtyDat(s.str(), path, summary);
  } catch (const tools::CountryFileError& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return {};
  }
}

std::string Image(const tools::CountryPrefix& p) {
  return prefixdb::EncodeRecord({p.Prefix, p.Country, p.CqZone, p.ItuZone, "", "", p.Locator});
}

// A prefix file of n records drawn at random from the real list.
void WriteSynthetic(const std::vector<tools::CountryPrefix>& real, int32_t n) {
  std::mt19937 rng(12345);
  std::vector<std::string> images;
  for (const auto& p : real) images.push_back(Image(p));
  std::ofstream out("meridan.prf", std::ios::binary | std::ios::trunc);
  for (int32_t i = 0; i < n; ++i) out << images[rng() % images.size()];
}

struct Result {
  double seconds = 0;
  long peakKb = 0;
};

// Runs work() in a child process and hands back what it returns (a plain
// struct or number), or `failed` when the child gives nothing; peakKb, when
// given, gets the child's peak memory.
template <class T, class F>
T FromChild(F&& work, T failed, long* peakKb = nullptr) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const T value = work();
    if (::write(fds[1], &value, sizeof value) != sizeof value) _exit(1);
    _exit(0);
  }
  ::close(fds[1]);
  T value;
  if (::read(fds[0], &value, sizeof value) != sizeof value) value = failed;
  ::close(fds[0]);
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  if (peakKb) *peakKb = ru.ru_maxrss;
  return value;
}

// Runs work in a child process; returns its time and peak memory.
template <class F>
Result InChild(F&& work) {
  Result r;
  r.seconds = FromChild<double>(work, -1.0, &r.peakKb);
  return r;
}

double TimedRebuild() {
  OpenPrefixFile();
  CountPrefixRecords();
  OpenSearchFile();
  const auto a = Clock::now();
  RebuildSearchFile(prefixedit::Editor().RecordCount);
  CloseSearchFile();
  ClosePrefixFile();
  return Seconds(a, Clock::now());
}

// The limit for writing the same bytes: a plain write(2) of 64 KiB pieces,
// around our own file layer.
double TimedSequentialWrite(int32_t nodes) {
  const auto a = Clock::now();
  const int fd = ::open("plain.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> piece(size_t(64) * 1024, 'N');
  size_t left = size_t(nodes) * kNodeLength;
  while (left > 0) {
    const size_t n = std::min(left, piece.size());
    if (::write(fd, piece.data(), n) != ssize_t(n)) break;
    left -= n;
  }
  ::close(fd);
  const double s = Seconds(a, Clock::now());
  ::unlink("plain.dat");
  return s;
}

// The first lookup of a fresh process on the files in the current folder:
// open, then one FindPrefix of a common call sign.
double TimedFirstLookup() {
  OpenPrefixFile();
  CountPrefixRecords();
  OpenSearchFile();
  const auto a = Clock::now();
  Editor().MatchCount = 0;
  FindPrefix("PA3XYZ");
  const double s = Seconds(a, Clock::now());
  CloseSearchFile();
  ClosePrefixFile();
  return s;
}

// The first lookup of a fresh process on the open files: its time, and
// the time of the same lookup again (the chains then in memory).
struct FirstLookup {
  double first = 0, again = 0;
};
FirstLookup TimedFirstLookup(const std::string& search) {
  OpenPrefixFile();
  CountPrefixRecords();
  OpenSearchFile();
  FirstLookup r;
  auto a = Clock::now();
  Editor().MatchCount = 0;
  FindPrefix(search);
  r.first = Seconds(a, Clock::now());
  a = Clock::now();
  Editor().MatchCount = 0;
  FindPrefix(search);
  r.again = Seconds(a, Clock::now());
  CloseSearchFile();
  ClosePrefixFile();
  return r;
}

// The floor of a lookup's walk: the chain of `bucket` walked from its head
// to its empty end node, and nothing else, in a fresh process as the
// lookup is: with one pread(2) of each node, or (whole) with the whole file
// in one read and the walk in memory; the floor is the cheaper of the two.
// The file is open before the clock starts, as the search file is for the
// lookup.
FirstLookup TimedBareWalk(int32_t bucket, bool whole) {
  const int fd = ::open(kSearchFileName, O_RDONLY);
  if (fd < 0) std::abort();
  FirstLookup r;
  const auto a = Clock::now();
  std::vector<unsigned char> file;
  if (whole) {
    file.resize(size_t(::lseek(fd, 0, SEEK_END)));
    if (::pread(fd, file.data(), file.size(), 0) != ssize_t(file.size())) std::abort();
  }
  int32_t node = bucket, count = 0;
  for (;;) {
    unsigned char read[kNodeLength];
    const unsigned char* bytes = read;
    const size_t at = size_t(node - 1) * kNodeLength;
    if (whole) {
      if (at + kNodeLength > file.size()) break;
      bytes = file.data() + at;
    } else if (::pread(fd, read, kNodeLength, off_t(at)) != kNodeLength) {
      break;
    }
    const int32_t next =
        int32_t(uint32_t(bytes[6]) | uint32_t(bytes[7]) << 8 | uint32_t(bytes[8]) << 16 | uint32_t(bytes[9]) << 24);
    if (next == 0) break;
    ++count;
    node = next;
  }
  r.first = Seconds(a, Clock::now());
  r.again = count;  // the entries walked
  ::close(fd);
  return r;
}

// Median of five fresh processes of `work`, and the median of its second
// figure.
template <class F>
FirstLookup MedianOfFive(F&& work) {
  std::vector<double> first, again;
  for (int k = 0; k < 5; ++k) {
    const FirstLookup r = FromChild<FirstLookup>(work, FirstLookup{-1, -1});
    first.push_back(r.first);
    again.push_back(r.again);
  }
  std::sort(first.begin(), first.end());
  std::sort(again.begin(), again.end());
  return {first[2], again[2]};
}

// Cold first lookups on 10,000 and 1,000,000 records drawn from the real
// list: a call sign of a two-letter bucket, a one-letter search (the other
// bucket and 26 more) and a call sign of the other bucket. Median of five
// fresh processes each.
void FirstLookups(const std::vector<tools::CountryPrefix>& real) {
  const int32_t sizes[2] = {10000, 1000000};
  const char* searches[] = {"PA3XYZ", "K", "3A2MD"};
  double median[2][3][2] = {};
  double bare[2][3][2] = {};  // the bare walk's time and entries
  paired::Figures paired[3];  // at 1M, the lookup and its floor in turn
  const char* floorName[3] = {};
  for (int i = 0; i < 2; ++i) {
    WriteSynthetic(real, sizes[i]);
    InChild([] {
      TimedRebuild();
      return 0.0;
    });
    for (int q = 0; q < 3; ++q) {
      const std::string search = searches[q];
      const FirstLookup r = MedianOfFive([&search] { return TimedFirstLookup(search); });
      median[i][q][0] = r.first;
      median[i][q][1] = r.again;
    }
    // A lookup that walks its chain to the end has the bare walk of that
    // chain as its floor; the one-letter search stops at its 500th match.
    // The bare walks come after the lookups: a whole-file read leaves the
    // processor's caches cold for what follows.
    for (int q = 0; q < 3; ++q) {
      if (q != 1) {
        const std::string search = searches[q];
        const int32_t bucket = BucketOf(search);
        const FirstLookup each = MedianOfFive([bucket] { return TimedBareWalk(bucket, false); });
        const FirstLookup whole = MedianOfFive([bucket] { return TimedBareWalk(bucket, true); });
        bare[i][q][0] = std::min(each.first, whole.first);
        bare[i][q][1] = each.again;
        // At 1M the lookup and its floor again, as fresh processes in
        // turn: the ratio within each round.
        if (i == 1) {
          const bool wholeFile = whole.first < each.first;
          paired[q] = paired::InTurn(
              9,
              [&search] {
                return paired::Run{
                    FromChild<FirstLookup>([&search] { return TimedFirstLookup(search); }, FirstLookup{-1, -1}).first,
                    0, true, 0};
              },
              [bucket, wholeFile] {
                return paired::Run{
                    FromChild<FirstLookup>([bucket, wholeFile] { return TimedBareWalk(bucket, wholeFile); },
                                           FirstLookup{-1, -1})
                        .first,
                    0, true, 0};
              });
          floorName[q] = wholeFile ? "the whole file in one read" : "one pread(2) a node";
        }
      }
    }
  }
  std::printf(
      "first lookup after opening (median of 5 fresh processes), ms;\n"
      "bare: the same chain walked and nothing else, with one pread(2) a node or the\n"
      "whole file in one read, whichever is cheaper (its floor)\n");
  std::printf("  %-8s %9s %9s %9s %9s %9s %9s %9s %8s %9s\n", "search", "entries", "10k first", "10k bare",
              "10k again", "1M first", "1M bare", "1M again", "1M/10k", "1M/bare");
  for (int q = 0; q < 3; ++q) {
    char entries[32] = "-", ratio[32] = "-";
    if (q != 1) {
      std::snprintf(entries, sizeof entries, "%.0f", bare[1][q][1]);
      std::snprintf(ratio, sizeof ratio, "%.2f", median[1][q][0] / bare[1][q][0]);
    }
    auto ms = [](double s, bool shown) {
      static char text[8][32];
      static int k = 0;
      char* t = text[k++ % 8];
      if (shown) std::snprintf(t, 32, "%.3f", s * 1e3);
      else std::snprintf(t, 32, "-");
      return t;
    };
    std::printf("  %-8s %9s %9s %9s %9s %9s %9s %9s %8.2f %9s\n", searches[q], entries, ms(median[0][q][0], true),
                ms(bare[0][q][0], q != 1), ms(median[0][q][1], true), ms(median[1][q][0], true),
                ms(bare[1][q][0], q != 1), ms(median[1][q][1], true), median[1][q][0] / median[0][q][0], ratio);
  }
  std::printf("at 1M, first lookup and its floor as fresh processes in turn, paired ratio:\n");
  for (int q = 0; q < 3; ++q)
    if (!paired[q].ratio.empty())
      std::printf("  %-8s against %-28s %sx over %zu rounds\n", searches[q], floorName[q],
                  paired::Range(paired[q].ratio, 1, "%.2f").c_str(), paired[q].ratio.size());
}

// The editor's Create Searchfile on the files in the current folder, run
// headless as a user runs it: the question answered y, the end shown.
int CreateSearchfileHeadless() {
  platform::ResetMachine();
  toolkit::InitToolkit();
  prefixedit::ResetEditorState();
  platform::HeadlessFrontEnd fe({platform::key::Char('y'), platform::key::Char(' ')});
  return platform::RunHeadless(
      [] {
        prefixedit::CreateSearchFileCommand();
        return 0;
      },
      fe);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--run" && std::string(argv[2]) == "index-peer")
    return peers::Index("meridan.prf", "meridan.pri") ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "--run" && std::string(argv[2]) == "create-searchfile")
    return CreateSearchfileHeadless();
  const std::string cty = argc > 1 ? argv[1] : "/usr/share/hamradio-files/cty.dat";
  const auto real = RealPrefixes(cty);
  if (real.empty()) {
    std::fprintf(stderr, "bench_prefix: no prefixes from %s (install hamradio-files or name a cty.dat)\n",
                 cty.c_str());
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("mrdn_bench_prefix_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  if (argc > 2 && std::string(argv[2]) == "first") {
    FirstLookups(real);
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
  }

  // The index against its same-work peer, whole processes in turn on the
  // same prefix file, the search files of both compared; the plain write
  // of as many bytes beside them as a floor.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string tool = fs::path(self).parent_path().string() + "/mrdn-prefix";
  // mrdn-prefix takes a prefix file of at most 64 MiB (1.4 million
  // records); past that, and at 1M beside it, the same rebuild is the
  // editor's Create Searchfile, run headless.
  const int32_t sizes[5] = {10000, 100000, 1000000, 1000000, 4000000};
  double t[5] = {};
  long mem[5] = {};
  for (int i = 0; i < 5; ++i) {
    const bool editor = i >= 3;
    if (i != 3) WriteSynthetic(real, sizes[i]);
    const std::string here = fs::current_path().string();
    fs::create_directories("peer");
    fs::remove("peer/meridan.prf");
    fs::create_symlink(here + "/meridan.prf", "peer/meridan.prf");
    const paired::Figures f = paired::InTurn(
        sizes[i] >= 4000000 ? 5 : 9,
        [&] {
          fs::remove("meridan.pri");
          if (editor) return paired::Process({self, "--run", "create-searchfile"}, here);
          return paired::Process({tool, "index", "meridan.prf"}, here);
        },
        [&] {
          fs::remove("peer/meridan.pri");
          return paired::Process({self, "--run", "index-peer"}, here + "/peer");
        },
        [] { return peers::ReadWhole("meridan.pri") == peers::ReadWhole("peer/meridan.pri"); });
    const int32_t nodes = int32_t(fs::file_size("meridan.pri") / kNodeLength);
    std::vector<double> floor;
    for (int k = 0; k < 3; ++k) floor.push_back(InChild([nodes] { return TimedSequentialWrite(nodes); }).seconds);
    std::printf("search file of %d records (%d nodes), whole processes in turn%s\n", sizes[i], nodes,
                f.ok ? ", both files identical" : "");
    paired::Print(editor ? "Create Searchfile (the editor, headless)" : "mrdn-prefix index",
                  "peer: index built in memory, one write", f);
    std::printf("  %-44s %s s (floor)\n", "plain write(2) of as many bytes", paired::Range(floor, 1, "%.4f").c_str());
    t[i] = paired::Median(f.product);
    mem[i] = f.productKb;
  }
  fs::remove_all("peer");
  std::printf("time(1M) / time(100k) = %.2f (goal < 12); 1M in %.3f s (goal < 2)\n", t[2] / t[1], t[2]);
  std::printf("peak memory 1M - 100k = %.1f MB (goal <= 16)\n", (mem[2] - mem[1]) / 1024.0);
  Result base = InChild([] { return 0.0; });
  std::printf("%-28s %10s %12s %10s\n", "", "records", "seconds", "peak MB");
  std::printf("%-28s %10s %12s %10.1f\n", "empty child", "-", "-", base.peakKb / 1024.0);
  // The first lookup after opening, in a fresh process (the file layer's
  // cache empty; the files themselves in the page cache), at 10,000 and
  // 1,000,000 records.
  const int32_t lookupSizes[2] = {10000, 1000000};
  for (int32_t n : lookupSizes) {
    WriteSynthetic(real, n);
    InChild([] { return TimedRebuild(); });
    Result f{1e9, 0};
    for (int k = 0; k < 3; ++k) {
      const Result one = InChild([] { return TimedFirstLookup(); });
      f.seconds = std::min(f.seconds, one.seconds);
      f.peakKb = std::max(f.peakKb, one.peakKb);
    }
    std::printf("%-28s %10d %12.6f %10.1f\n", "first FindPrefix(PA3XYZ)", n, f.seconds, f.peakKb / 1024.0);
  }

  // Lookups over the real-data file: call signs made from its prefixes, and
  // one-letter searches (one in ten).
  {
    std::ofstream out("meridan.prf", std::ios::binary | std::ios::trunc);
    for (const auto& p : real) out << Image(p);
  }
  OpenPrefixFile();
  CountPrefixRecords();
  OpenSearchFile();
  RebuildSearchFile(prefixedit::Editor().RecordCount);
  std::mt19937 rng(99);
  std::vector<std::string> searches;
  for (int i = 0; i < 10000; ++i) {
    if (i % 10 == 0) {
      searches.push_back(std::string(1, char('A' + rng() % 26)));
    } else {
      std::string call = real[rng() % real.size()].Prefix;
      if (call.empty() || !std::isdigit(static_cast<unsigned char>(call.back()))) call += char('0' + rng() % 10);
      call += std::string(1, char('A' + rng() % 26)) + char('A' + rng() % 26) + char('A' + rng() % 26);
      searches.push_back(call);
    }
  }
  long matches = 0;
  const int rounds = 20;
  const auto a = Clock::now();
  for (int k = 0; k < rounds; ++k)
    for (const std::string& q : searches) {
      Editor().MatchCount = 0;
      FindPrefix(q);
      matches += Editor().MatchCount;
    }
  const double s = Seconds(a, Clock::now());
  CloseSearchFile();
  ClosePrefixFile();
  const double perSecond = double(rounds) * double(searches.size()) / s;
  std::printf("FindPrefix over %d real records: %.0f lookups/s (goal >= 200000), %.1f matches per lookup\n",
              Editor().RecordCount, perSecond, double(matches) / (rounds * double(searches.size())));

  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
