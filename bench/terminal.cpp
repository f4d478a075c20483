// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal front end through a pseudo-terminal: key-to-screen latency
// of a small change, and the bytes sent for a one-cell change, a one-line
// scroll of a viewer and a full-page change.
//   build/bin/bench_terminal [keys]     (default 2000 keys)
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
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/terminal/program.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

void Put(int r, int c, uint8_t ch, uint8_t attr) {
  PokeB(kColourVideoSeg, uint16_t((r * 80 + c) * 2), ch);
  PokeB(kColourVideoSeg, uint16_t((r * 80 + c) * 2 + 1), attr);
}

uint16_t TakeKey() {
  Regs r;
  r.set_ah(0);
  Int16(r);
  return r.ax;
}

// The program under measurement: a text page that answers keys.
//   x, y   one cell changes (glyph and colour)
//   f      every cell changes
//   s      a viewer steps one line (rows 2..23 scroll, a new line 23)
//   c      cursor on / off
//   q      ends
int Program() {
  Regs blink;
  blink.ax = 0x1003;
  Int10(blink);  // bright backgrounds
  Regs shape;
  shape.set_ah(1);
  shape.cx = 0x2000;  // cursor hidden
  Int10(shape);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) Put(r, c, uint8_t('A' + (r + c) % 26), r == 0 ? 0x70 : 0x1F);
  const char* ready = "READY";
  for (int i = 0; ready[i]; ++i) Put(0, i, uint8_t(ready[i]), 0x70);
  int round = 0;
  bool cursor = false;
  for (;;) {
    uint16_t k = TakeKey();
    uint8_t ch = uint8_t(k & 0xFF);
    ++round;
    if (ch == 'q') return 0;
    if (ch == 'x' || ch == 'y') {
      Put(12, 40, ch, (round & 1) ? 0x4E : 0x1E);
    } else if (ch == 'f') {
      for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
          Put(r, c, uint8_t(0xB0 + (r + c + round) % 40), uint8_t(0x10 + (r * 3 + c + round) % 0xE0));
    } else if (ch == 's') {
      Regs s;
      s.ax = 0x0601;
      s.set_bh(0x1F);
      s.cx = 0x0100;
      s.dx = 0x174F;
      Int10(s);
      for (int c = 0; c < 80; ++c) Put(23, c, uint8_t('a' + (c + round) % 26), 0x1F);
    } else if (ch == 'c') {
      cursor = !cursor;
      shape.set_ah(1);
      shape.cx = cursor ? 0x0607 : 0x2000;
      Int10(shape);
      Regs pos;
      pos.set_ah(2);
      pos.dx = 0x1805;
      Int10(pos);
    }
  }
}

int g_master = -1;

std::string ReadFor(int quietMs) {
  std::string out;
  char buf[16384];
  for (;;) {
    pollfd p{g_master, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0) break;
    ssize_t n = ::read(g_master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

void Send(char c) {
  if (::write(g_master, &c, 1) != 1) {
    std::perror("the program's terminal");
    std::exit(1);
  }
}

// Sends a key and reads until the change has arrived and the terminal is quiet.
size_t BytesFor(char key) {
  Send(key);
  return ReadFor(30).size();
}

// What has arrived, waiting at most waitMs for the first byte.
std::string ReadOnce(int waitMs) {
  char buf[16384];
  pollfd p{g_master, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return {};
  ssize_t n = ::read(g_master, buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

size_t Median(std::vector<size_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 2000;
  g_master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (g_master < 0 || ::grantpt(g_master) != 0 || ::unlockpt(g_master) != 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ::ioctl(g_master, TIOCSWINSZ, &ws);
  std::string slaveName = ::ptsname(g_master);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int slave = ::open(slaveName.c_str(), O_RDWR);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::close(slave);
    ::close(g_master);
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("MERIDAN_FRONTEND");
    ::_exit(RunProgram(argc, argv, Program));
  }
  // The first page.
  Send('c');
  Send('c');
  std::string first = ReadFor(200);
  size_t startBytes = first.size();

  // Key-to-screen latency: a key in, until its glyph is on the terminal.
  std::vector<double> us;
  us.reserve(size_t(keys));
  for (int i = 0; i < keys; ++i) {
    char k = (i & 1) ? 'y' : 'x';
    auto t0 = Clock::now();
    Send(k);
    std::string seen;
    while (seen.find(k) == std::string::npos) {
      std::string more = ReadOnce(1000);
      if (more.empty()) {
        std::fprintf(stderr, "no answer to key %d\n", i);
        return 1;
      }
      seen += more;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  ReadFor(30);

  std::vector<size_t> oneCell, oneCellCursor, scroll, full;
  for (int i = 0; i < 50; ++i) oneCell.push_back(BytesFor((i & 1) ? 'y' : 'x'));
  BytesFor('c');  // cursor on, at row 25 col 6: every change puts it back there
  for (int i = 0; i < 50; ++i) oneCellCursor.push_back(BytesFor((i & 1) ? 'y' : 'x'));
  BytesFor('c');
  for (int i = 0; i < 20; ++i) scroll.push_back(BytesFor('s'));
  for (int i = 0; i < 10; ++i) full.push_back(BytesFor('f'));
  Send('q');
  int status = 0;
  ::waitpid(pid, &status, 0);

  std::printf("terminal front end through a pseudo-terminal (TERM=xterm-256color, 80x25)\n");
  std::printf("key-to-screen latency, one-cell change, %d keys: median %.0f us, p99 %.0f us, max %.0f us\n", keys,
              us[us.size() / 2], us[us.size() * 99 / 100], us.back());
  std::printf("bytes for the first page:                 %zu\n", startBytes);
  std::printf("bytes for a one-cell change (glyph+colour): %zu (cursor hidden), %zu (cursor shown)\n",
              Median(oneCell), Median(oneCellCursor));
  std::printf("bytes for a one-line step of a viewer:    %zu\n", Median(scroll));
  std::printf("bytes for a full-page change:             %zu\n", Median(full));
  bool ok = us[us.size() * 99 / 100] < 5000 && Median(oneCell) < 32;
  std::printf("goals (p99 < 5 ms, one cell < 32 bytes): %s\n", ok ? "met" : "NOT met");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
