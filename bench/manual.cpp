// SPDX-License-Identifier: GPL-3.0-or-later
// The manual viewer in a real terminal (a pseudo-terminal of 80 x 25):
//   - time from start to the first topic menu drawn;
//   - bytes sent to the terminal for one Down step in the viewer, and for a
//     PgDn (nineteen steps);
// and `less` showing the same text in the same pseudo-terminal, measured in
// the same run. Goals: a step at most twice the bytes of one 76-character
// line with its colours, start-up under 20 ms.
//
//   build/bin/bench_manual [runs] [viewer]
// The viewer is the MRDN_E01 beside the benchmark unless given: an
// installed one, such as the package's /usr/lib/meridan/MRDN_E01.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pty_child.h"
#include "common/handover.h"
#include "manual/document.h"
#include "manual/state.h"
#include "platform/os/cp437.h"

namespace {

using namespace benchpty;
namespace fs = std::filesystem;

void End(Child& c) {
  Drain(c.fd, 100);
  kill(c.pid, SIGTERM);
  int st;
  waitpid(c.pid, &st, 0);
  close(c.fd);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void WriteHandOver(const std::string& dir) {
  common::HandOver h;
  h.DataFile = "C:\\MERIDAN.DAT";
  h.MenuTitle = 1;
  h.MenuRow = 2;
  std::ofstream(dir + "/$", std::ios::binary) << common::FormatHandOver(h) << "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  std::string viewer = argc > 2 ? fs::absolute(argv[2]).string() : (bin / "MRDN_E01").string();
  if (!fs::exists(viewer)) {
    std::fprintf(stderr, "%s not found\n", viewer.c_str());
    return 1;
  }
  std::string dir = fs::temp_directory_path() / ("bench_manual_" + std::to_string(getpid()));
  fs::create_directories(dir);

  // The same text for less: the manual's lines as a person reads them.
  manual::LoadManual();
  {
    std::ofstream t(dir + "/manual.txt", std::ios::binary);
    for (int i = 1; i <= manual::LineCount(); ++i) {
      const std::string l(manual::Line(i));
      t << platform::Cp437ToUtf8(manual::IsHeading(l) ? manual::HeadingForm(l) : l) << "\n";
    }
  }
  // One 76-character line with its colours: a cursor move, one colour
  // change and the line's characters as the terminal gets them (UTF-8).
  // The line scrolled in by the Down step below is line 20 after Preface.
  int preface = manual::FindChapter("< 11>");
  std::string line20 = platform::Cp437ToUtf8(manual::Line(preface + 19));
  size_t lineBytes = std::string("\x1b[23;3H\x1b[0;37;44m").size() + line20.size();

  // Start-up: from fork to the topic menu on the screen (for less: the
  // first line of the text), the two in turn in each round so that the
  // load of the machine falls on both alike. Beside them the floor of the
  // harness: /bin/echo writing the words waited for, which pays the fork,
  // the exec and the C library's start and nothing else.
  std::vector<double> startMs, lessStartMs, floorMs;
  // Beside each start the processor time the program took up to its first
  // screen, which the load of the machine changes far less than the clock
  // on the wall.
  std::vector<double> cpuMs, lessCpuMs;
  double lastCpu = 0;
  auto timed = [&lastCpu](const std::string& where, const std::vector<std::string>& command,
                          const std::string& until) {
    auto t0 = Clock::now();
    Child c = Spawn(where, command);
    std::string out = Drain(c.fd, 2000, until);
    auto t1 = Clock::now();
    clockid_t cpuClock;
    timespec cpu{};
    lastCpu = clock_getcpuclockid(c.pid, &cpuClock) == 0 && clock_gettime(cpuClock, &cpu) == 0
                  ? cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6
                  : -1.0;
    const bool seen = out.find(until) != std::string::npos;
    if (!seen) std::fprintf(stderr, "%s did not show \"%s\":\n%s\n", command[0].c_str(), until.c_str(), out.c_str());
    if (command[0] == "/usr/bin/less") Send(c.fd, "q");
    End(c);
    return seen ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1.0;
  };
  // The order of the three turns round from round to round, so that none
  // always follows the same one.
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < 3; ++k) {
      const int which = (r + k) % 3;
      if (which == 0) {
        WriteHandOver(dir);
        startMs.push_back(timed(dir, {viewer}, "rint u. manual"));
        if (startMs.back() < 0) return 1;
        cpuMs.push_back(lastCpu);
      } else if (which == 1) {
        lessStartMs.push_back(timed(dir, {"/usr/bin/less", "manual.txt"}, "Preface"));
        if (lessStartMs.back() < 0) return 1;
        lessCpuMs.push_back(lastCpu);
      } else {
        floorMs.push_back(timed(dir, {"/bin/echo", "rint u. manual"}, "rint u. manual"));
        if (floorMs.back() < 0) return 1;
      }
    }
  }

  // One Down step in the viewer, on the chapter Preface.
  WriteHandOver(dir);
  Child c = Spawn(dir, {viewer});
  Drain(c.fd, 300, "rint u. manual");
  Drain(c.fd, 200);
  Send(c.fd, "g");
  Drain(c.fd, 200);
  Send(c.fd, "p");
  std::string opened = Drain(c.fd, 300);
  std::vector<double> stepBytes;
  for (int i = 0; i < 10; ++i) {
    Send(c.fd, "\x1bOB");  // Down, as the terminal sends it in keypad mode
    stepBytes.push_back(double(Drain(c.fd, 200).size()));
  }
  Send(c.fd, "\x1b[6~");  // PgDn
  double pageBytes = double(Drain(c.fd, 300).size());
  Send(c.fd, "\x1b");
  End(c);

  Child l = Spawn(dir, {"/usr/bin/less", "manual.txt"});
  Drain(l.fd, 300, "Preface");
  Drain(l.fd, 200);
  std::vector<double> lessStep;
  for (int i = 0; i < 10; ++i) {
    Send(l.fd, "j");
    lessStep.push_back(double(Drain(l.fd, 200).size()));
  }
  Send(l.fd, " ");
  double lessPage = double(Drain(l.fd, 300).size());
  Send(l.fd, "q");
  End(l);
  fs::remove_all(dir);

  std::printf("viewer: %s\nmanual lines: %d\n", viewer.c_str(), manual::LineCount());
  const double ours = Median(startMs), less = Median(lessStartMs), floor = Median(floorMs);
  std::printf(
      "start-up to first menu, median of %d: MRDN_E01 %.2f ms, less %.2f ms, %.2fx (goal < 20 ms, "
      "within 1.2x)\n",
      runs, ours, less, ours / less);
  std::printf(
      "  of which the harness floor (/bin/echo of the same words): %.2f ms; beyond it MRDN_E01 %.2f ms, "
      "less %.2f ms\n",
      floor, ours - floor, less - floor);
  const double cpu = Median(cpuMs), lessCpu = Median(lessCpuMs);
  std::printf("  processor time to the first screen, median: MRDN_E01 %.2f ms, less %.2f ms, %.2fx\n", cpu, lessCpu,
              cpu / lessCpu);
  std::printf("bytes to open the chapter: %zu\n", opened.size());
  std::printf(
      "one Down step, median of 10: MRDN_E01 %.0f bytes, less (j) %.0f bytes; "
      "one line with its colours %zu bytes, goal <= %zu\n",
      Median(stepBytes), Median(lessStep), lineBytes, 2 * lineBytes);
  std::printf("one page: MRDN_E01 PgDn %.0f bytes, less (space) %.0f bytes\n", pageBytes, lessPage);
  return 0;
}
