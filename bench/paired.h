// SPDX-License-Identifier: GPL-3.0-or-later
// Product and peer as whole processes, in turn: each round runs both, the
// order turning round from round to round, so that the load of a shared
// machine and what ran just before fall on both alike; the figure is the
// ratio within each round, reported as its median and range.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace paired {

// One whole process: its wall time from fork to its end, its peak memory,
// and how it ended: exit status 0 (ok), its exit status (-1 when a signal
// ended it).
struct Run {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
  int status = -1;
};

// Where a process runs and where its standard streams go. An empty input
// leaves standard input as it is; an empty output or errors goes to
// /dev/null, or stays as it is when shown.
struct Streams {
  std::string dir = ".";
  std::string input, output, errors;
  bool shown = false;
};

namespace detail {
// In the child: fd from the file, or /dev/null. False when it cannot open.
inline bool Redirect(int fd, const std::string& file, int flags) {
  const int opened = ::open(file.empty() ? "/dev/null" : file.c_str(), flags, 0644);
  return opened >= 0 && ::dup2(opened, fd) >= 0;
}
}  // namespace detail

// Runs argv (argv[0] a path) as streams says.
inline Run Process(const std::vector<std::string>& argv, const Streams& streams) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);  // the child's copy of a buffer is not written twice
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(streams.dir.c_str()) != 0) ::_exit(126);
    const int written = O_WRONLY | O_CREAT | O_TRUNC;
    if (!streams.input.empty() && !detail::Redirect(0, streams.input, O_RDONLY)) ::_exit(126);
    if ((!streams.shown || !streams.output.empty()) && !detail::Redirect(1, streams.output, written)) ::_exit(126);
    if ((!streams.shown || !streams.errors.empty()) && !detail::Redirect(2, streams.errors, written)) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  Run r;
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKb = ru.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.ok = r.status == 0;
  return r;
}

// Runs argv in folder dir with stdout and stderr to /dev/null unless shown.
inline Run Process(const std::vector<std::string>& argv, const std::string& dir, bool shown = false) {
  Streams streams;
  streams.dir = dir;
  streams.shown = shown;
  return Process(argv, streams);
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
  std::vector<double> product, peer, ratio;  // one each a round
  long productKb = 0, peerKb = 0;            // the largest peaks
  bool ok = true;                            // every run ended well
};

// rounds rounds of product() and peer(), each preparing its own files
// (untimed) and returning its Run; check(), when given, runs after each
// round and says whether both left the same output.
inline Figures InTurn(int rounds, const std::function<Run()>& product, const std::function<Run()>& peer,
                      const std::function<bool()>& check = {}) {
  Figures f;
  for (int round = 0; round < rounds; ++round) {
    Run a, b;
    if (round % 2 == 0) {
      a = product();
      b = peer();
    } else {
      b = peer();
      a = product();
    }
    f.ok = f.ok && a.ok && b.ok && (!check || check());
    f.product.push_back(a.seconds);
    f.peer.push_back(b.seconds);
    f.ratio.push_back(b.seconds > 0 ? a.seconds / b.seconds : 0);
    f.productKb = std::max(f.productKb, a.peakKb);
    f.peerKb = std::max(f.peerKb, b.peakKb);
  }
  return f;
}

inline std::string Range(const std::vector<double>& v, double scale, const char* format) {
  if (v.empty()) return "-";
  char text[96];
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const std::string f = std::string(format) + " (" + format + " - " + format + ")";
  std::snprintf(text, sizeof text, f.c_str(), Median(v) * scale, *lo * scale, *hi * scale);
  return text;
}

// Two lines: the times of both sides (median and range), then the paired
// ratio (median and range) and the peak memory of both.
inline void Print(const char* product, const char* peer, const Figures& f) {
  std::printf("  %-44s %s s  %7.1f MB\n", product, Range(f.product, 1, "%.4f").c_str(), f.productKb / 1024.0);
  std::printf("  %-44s %s s  %7.1f MB\n", peer, Range(f.peer, 1, "%.4f").c_str(), f.peerKb / 1024.0);
  std::printf("  %-44s %sx over %zu rounds in turn%s\n", "ratio (product / peer, paired)",
              Range(f.ratio, 1, "%.2f").c_str(), f.ratio.size(), f.ok ? "" : "  (A RUN FAILED OR OUTPUTS DIFFER)");
}

}  // namespace paired
