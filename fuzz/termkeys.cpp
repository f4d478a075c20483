// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the terminal key decoder (ncurses and our key reader) on
// any bytes a terminal may send. The first byte picks the terminal type;
// the rest goes down a pipe (ncurses reads it byte by byte, as from a
// terminal in raw mode) into an ncurses screen of that type, set up
// as the front end sets it up. Every byte is taken (nothing is left for
// the next keys), no byte gives more than two keys, and plain ASCII text
// without escapes comes out as its characters, one key each.
#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/terminal/termkeys.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

const char* const kTerms[] = {"xterm", "xterm-256color", "linux", "screen", "vt220", "rxvt"};
constexpr size_t kTermCount = sizeof kTerms / sizeof kTerms[0];

struct Screen {
  SCREEN* screen = nullptr;
  int readEnd = -1, writeEnd = -1;
  platform::KeyReader keys;
};

Screen* ScreenFor(size_t t) {
  static Screen screens[kTermCount];
  static FILE* out = nullptr;
  Screen& s = screens[t];
  if (s.screen) {
    set_term(s.screen);
    return &s;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!out) out = std::fopen((fuzzsupport::ScratchDir() + "/screen.out").c_str(), "w");
  int fds[2];
  if (!out || ::pipe(fds) != 0) std::abort();
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  FILE* in = ::fdopen(fds[0], "r");
  s.screen = newterm(kTerms[t], out, in);
  if (!s.screen) return nullptr;  // no terminfo entry here
  s.readEnd = fds[0];
  s.writeEnd = fds[1];
  set_term(s.screen);
  cbreak();
  noecho();
  nonl();
  // Every byte is in the pipe before the first read: no sequence is cut
  // by timing, so waiting for the rest of one is not needed.
  set_escdelay(0);
  s.keys.Start();
  return &s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1024) return 0;  // within one pipe buffer
  Screen* s = ScreenFor(data[0] % kTermCount);
  if (!s) return 0;
  const uint8_t* bytes = data + 1;
  const size_t n = size - 1;
  // Each input on a reader as fresh as a new one: what an earlier input
  // left (in the pipe, in ncurses' type-ahead or our queue) goes first.
  int pending = 0;
  if (::ioctl(s->readEnd, FIONREAD, &pending) == 0 && pending > 0) {
    std::vector<char> junk(static_cast<size_t>(pending));
    if (::read(s->readEnd, junk.data(), junk.size()) < 0) std::abort();
  }
  flushinp();
  s->keys.Stop();
  s->keys.Start();
  if (n > 0 && ::write(s->writeEnd, bytes, n) != ssize_t(n)) std::abort();

  std::vector<platform::TermKey> got;
  platform::TermKey k;
  for (int quiet = 0; quiet < 2;) {
    const platform::KeyReader::Result r = s->keys.Next(0, k);
    if (r == platform::KeyReader::Result::Key) {
      got.push_back(k);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  Require(got.size() <= 2 * n);
  // Every byte is taken, a byte that is no UTF-8 included.
  int left = 0;
  Require(::ioctl(s->readEnd, FIONREAD, &left) == 0 && left == 0);
  bool plain = true;
  for (size_t i = 0; i < n; ++i) plain = plain && bytes[i] >= 0x20 && bytes[i] < 0x7F;
  if (plain) {
    Require(got.size() == n);
    for (size_t i = 0; i < n; ++i) Require((got[i].word & 0xFF) == bytes[i]);
  }
  return 0;
}
