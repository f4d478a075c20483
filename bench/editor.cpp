// SPDX-License-Identifier: GPL-3.0-or-later
// Key-to-screen latency of the record editor on the real-data prefix list
// (mrdn-prefix import of cty.dat), as a user sees it: MRDN_E02 started by
// the launcher on a pseudo-terminal with the terminal front end, the time
// from writing a key to the master side until the last byte of the screen
// update it causes has arrived; beside it, in the same run, the floor of
// the pseudo-terminal itself (a byte echoed by cat on a raw pty).
// Typing is one letter into Prefix and its Backspace; ENTER is the lookup
// of the one-letter prefix K, which walks 27 chains and opens the match
// picker on a long list.
//
//   build/bin/bench_editor [COUNTRYFILE]   (default /usr/share/hamradio-files/cty.dat)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  size_t n = 0;
  size_t over5 = 0;  // samples above the 5 ms goal
};

Figures Summarise(std::vector<double> v) {
  Figures f;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  f.n = v.size();
  f.p50 = v[v.size() / 2];
  f.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
  f.max = v.back();
  f.over5 = size_t(std::count_if(v.begin(), v.end(), [](double x) { return x > 5.0; }));
  return f;
}

void Print(const char* what, const Figures& f) {
  std::printf("  %-30s n=%-5zu p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  >5 ms: %zu\n", what, f.n, f.p50, f.p99,
              f.max, f.over5);
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Tail figures follow the machine's load more than the program: say what it was.
void PrintLoad(const char* when) {
  FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return;
  double one = 0;
  if (std::fscanf(f, "%lf", &one) == 1)
    std::printf("load average %s: %.1f on %ld processors\n", when, one, sysconf(_SC_NPROCESSORS_ONLN));
  std::fclose(f);
}

// ------------------------------------------------------ through a terminal

struct Terminal {
  int master = -1;
  pid_t child = -1;

  bool Start(const fs::path& dir, const std::vector<std::string>& argv) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* slaveName = ptsname(master);
    if (!slaveName) return false;
    std::string slavePath = slaveName;
    child = fork();
    if (child < 0) return false;
    if (child == 0) {
      setsid();
      int slave = open(slavePath.c_str(), O_RDWR);
      if (slave < 0) _exit(127);
      ioctl(slave, TIOCSCTTY, 0);
      winsize ws{};
      ws.ws_row = 25;
      ws.ws_col = 80;
      ioctl(slave, TIOCSWINSZ, &ws);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master);
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("MERIDAN_FRONTEND");
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  void Send(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) < 0) std::perror("write");
  }

  // Reads until quietMs pass without output (or timeoutMs in all); the
  // time of the last byte is the moment the screen was complete.
  std::string Drain(int quietMs, int timeoutMs, Clock::time_point* lastByte = nullptr) {
    std::string out;
    const auto start = Clock::now();
    for (;;) {
      pollfd p{master, POLLIN, 0};
      int left = timeoutMs - int(Ms(Clock::now() - start));
      if (left <= 0) break;
      int r = poll(&p, 1, std::min(quietMs, left));
      if (r <= 0) {
        if (!out.empty() || r < 0) break;
        continue;
      }
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
      if (lastByte) *lastByte = Clock::now();
    }
    return out;
  }

  void Stop() {
    if (child > 0) {
      kill(child, SIGTERM);
      Drain(50, 500);
      waitpid(child, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
};

// Latency of one key: written to the master side, until its last byte of
// screen output. -1 when nothing came.
double KeyLatency(Terminal& t, const std::string& keyBytes, int quietMs) {
  const auto sent = Clock::now();
  Clock::time_point last{};
  t.Send(keyBytes);
  std::string out = t.Drain(quietMs, 2000, &last);
  if (out.empty()) return -1;
  return Ms(last - sent);
}

// The same path without the program: a byte echoed by cat on a raw pty
// costs the same two wake-ups (the child's and the reader's), so its tail is
// what the machine adds to every key.
void PtyBaseline(const fs::path& dir, int rounds) {
  Terminal t;
  if (!t.Start(dir, {"/bin/sh", "-c", "stty raw -echo; exec cat"})) return;
  t.Drain(100, 500);
  std::vector<double> echo;
  for (int i = 0; i < rounds; ++i) {
    double ms = KeyLatency(t, "k", 20);
    if (ms >= 0) echo.push_back(ms);
  }
  std::printf("the pseudo-terminal alone (cat on a raw pty):\n");
  Print("a byte echoed", Summarise(echo));
  t.Stop();
}

void ThroughTerminal(const fs::path& dir, const fs::path& bin, int typingRounds, int enterRounds) {
  Terminal t;
  if (!t.Start(dir, {(bin / "meridan").string(), "start", "MRDN_E02", "--title", "1", "--row", "3"})) {
    std::printf("through a pseudo-terminal: could not start\n");
    return;
  }
  std::string screen = t.Drain(300, 5000);
  t.Send("e");  // Edit Prefix data
  screen = t.Drain(200, 3000);
  // The title " Edit prefix data " (the writer may change colours between
  // its words).
  if (screen.find("prefix") == std::string::npos) {
    std::printf("through a pseudo-terminal: the editor did not show (no terminal front end?)\n");
    t.Stop();
    return;
  }
  std::vector<double> typing, enter;
  int lost = 0;
  for (int i = 0; i < typingRounds; ++i) {
    for (const char* k : {"k", "\x7f"}) {
      double ms = KeyLatency(t, k, 20);
      if (ms < 0) ++lost;
      else typing.push_back(ms);
    }
  }
  for (int i = 0; i < enterRounds; ++i) {
    t.Send("k");
    t.Drain(20, 1000);
    double ms = KeyLatency(t, "\r", 30);
    if (ms < 0) ++lost;
    else enter.push_back(ms);
    t.Send("\x1bOP");  // F1: out of the picker
    t.Drain(30, 1000);
  }
  std::printf("through a pseudo-terminal (TERM=xterm-256color, 80x25):\n");
  Print("typing a letter / Backspace", Summarise(typing));
  Print("ENTER on K (lookup + picker)", Summarise(enter));
  if (lost) std::printf("  keys without screen output: %d\n", lost);
  t.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string countryFile = argc > 1 ? argv[1] : "/usr/share/hamradio-files/cty.dat";
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir = fs::temp_directory_path() / ("mrdn_bench_editor_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string in = "cd '" + dir.string() + "' && ";
  if (Shell(in + "'" + (bin / "mrdn-prefix").string() + "' import '" + countryFile + "' >/dev/null") != 0 ||
      Shell(in + "'" + (bin / "mrdn-prefix").string() + "' index >/dev/null") != 0 ||
      Shell(in + "'" + (bin / "meridan").string() + "' setup --call PA3XYZ --locator JO22FD >/dev/null") != 0) {
    std::fprintf(stderr, "bench_editor: could not prepare %s\n", dir.c_str());
    return 1;
  }
  std::printf("prefix file: %ju records\n", uintmax_t(fs::file_size(dir / "meridan.prf") / 46));
  PrintLoad("before");
  ThroughTerminal(dir, bin, 1000, 300);
  PtyBaseline(dir, 2000);
  PrintLoad("after");
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
