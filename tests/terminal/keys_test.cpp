// SPDX-License-Identifier: GPL-3.0-or-later
// Real terminal input, byte by byte as terminals send it, through ncurses
// and our decoder into BIOS key words.
#define NCURSES_WIDECHAR 1
#include <gtest/gtest.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/termkeys.h"
#include "tests/support/terminal_harness.h"

using namespace platform;
using termtest::Pty;

namespace {

// An ncurses screen on a pseudo-terminal, set up as the front end sets it up.
class CursesOn {
 public:
  explicit CursesOn(const char* term) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    in_ = fdopen(dup(pty_.Slave()), "r");
    out_ = fdopen(dup(pty_.Slave()), "w");
    screen_ = newterm(term, out_, in_);
    if (!screen_) return;
    set_term(screen_);
    cbreak();
    noecho();
    nonl();
    set_escdelay(25);
    SetKeyboardModes(pty_.Slave());
    def_prog_mode();
    keys.Start();
    refresh();
    pty_.Drain(5);
  }
  ~CursesOn() {
    if (screen_) {
      keys.Stop();
      endwin();
      delscreen(screen_);
    }
    std::fclose(in_);
    std::fclose(out_);
  }
  bool Ok() const { return screen_ != nullptr; }
  // All keys that the bytes give, waiting past the escape delay.
  std::vector<TermKey> KeysOf(const std::string& bytes) {
    pty_.Send(bytes);
    std::vector<TermKey> got;
    TermKey k;
    for (;;) {
      KeyReader::Result r = keys.Next(got.empty() ? 300 : 40, k);
      if (r == KeyReader::Result::None) break;
      if (r == KeyReader::Result::Key) got.push_back(k);
    }
    return got;
  }
  Pty& pty() { return pty_; }
  KeyReader keys;

 private:
  Pty pty_;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
};

std::string Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

std::string Show(const std::vector<TermKey>& keys) {
  std::string s;
  char buf[16];
  for (const TermKey& k : keys) {
    std::snprintf(buf, sizeof buf, "%04X/%02X ", k.word, k.shift);
    s += buf;
  }
  return s;
}

class TerminalKeys : public ::testing::TestWithParam<const char*> {};
class MouseReports : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Each key the programs use, as the terminal's own terminfo entry says it
// sends it (with the keypad in application mode, as the front end sets it).
TEST_P(TerminalKeys, KeysOfTheTerminfoEntry) {
  CursesOn curses(GetParam());
  ASSERT_TRUE(curses.Ok()) << "no terminfo entry for " << GetParam();
  struct {
    const char* cap;
    uint16_t word;
  } cases[] = {
      {"kf1", 0x3B00},   {"kf2", 0x3C00},   {"kf3", 0x3D00},   {"kf4", 0x3E00},   {"kf5", 0x3F00},
      {"kf6", 0x4000},   {"kf7", 0x4100},   {"kf8", 0x4200},   {"kf9", 0x4300},   {"kf10", 0x4400},
      {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00}, {"kpp", 0x4900},
      {"knp", 0x5100},   {"khome", 0x4700}, {"kend", 0x4F00},  {"kich1", 0x5200}, {"kdch1", 0x5300},
      {"kLFT5", 0x7300}, {"kRIT5", 0x7400}, {"kbs", 0x0E08},
  };
  for (auto c : cases) {
    std::string seq = Cap(c.cap);
    ASSERT_FALSE(seq.empty()) << c.cap;
    std::vector<TermKey> got = curses.KeysOf(seq);
    ASSERT_EQ(got.size(), 1u) << c.cap << ": " << Show(got);
    EXPECT_EQ(got[0].word, c.word) << c.cap;
  }
}

// What terminals send that their entry may not list: cursor keys in
// normal mode, VT220 and console function keys, xterm and rxvt Ctrl+arrows.
TEST_P(TerminalKeys, CommonSequencesOutsideTheEntry) {
  CursesOn curses(GetParam());
  ASSERT_TRUE(curses.Ok());
  struct {
    const char* seq;
    uint16_t word;
    uint8_t shift;
  } cases[] = {
      {"\x1b[A", 0x4800, 0},       {"\x1b[B", 0x5000, 0},       {"\x1b[C", 0x4D00, 0},    {"\x1b[D", 0x4B00, 0},
      {"\x1b[H", 0x4700, 0},       {"\x1b[F", 0x4F00, 0},       {"\x1b[1~", 0x4700, 0},   {"\x1b[4~", 0x4F00, 0},
      {"\x1b[5~", 0x4900, 0},      {"\x1b[6~", 0x5100, 0},      {"\x1b[2~", 0x5200, 0},   {"\x1b[3~", 0x5300, 0},
      {"\x1b[11~", 0x3B00, 0},     {"\x1b[12~", 0x3C00, 0},     {"\x1bOP", 0x3B00, 0},    {"\x1b[[A", 0x3B00, 0},
      {"\x1b[1;5D", 0x7300, 0x04}, {"\x1b[1;5C", 0x7400, 0x04}, {"\x1bOd", 0x7300, 0x04}, {"\x1bOc", 0x7400, 0x04},
      {"\x1b[1;2D", 0x4B00, 0x02}, {"\x1b[1;3C", 0x9D00, 0x08}, {"\x1b[Z", 0x0F00, 0x02},
  };
  for (auto c : cases) {
    std::vector<TermKey> got = curses.KeysOf(c.seq);
    ASSERT_EQ(got.size(), 1u) << Show(got) << " for " << c.seq + 1;
    EXPECT_EQ(got[0], (TermKey{c.word, c.shift})) << c.seq + 1;
  }
}

TEST_P(TerminalKeys, TypedCharactersWithUsKeyboardScanCodes) {
  CursesOn curses(GetParam());
  ASSERT_TRUE(curses.Ok());
  struct {
    const char* bytes;
    uint16_t word;
    uint8_t shift;
  } cases[] = {
      {"a", 0x1E61, 0},
      {"A", 0x1E41, 0x02},
      {"z", 0x2C7A, 0},
      {"1", 0x0231, 0},
      {"0", 0x0B30, 0},
      {" ", 0x3920, 0},
      {"/", 0x352F, 0},
      {"?", 0x353F, 0x02},
      {"\r", 0x1C0D, 0},
      {"\t", 0x0F09, 0},
      {"\x7f", 0x0E08, 0},
      {"\x08", 0x0E08, 0},
      {"\x12", 0x1312, 0x04},  // Ctrl+R
      {"\x19", 0x1519, 0x04},  // Ctrl+Y
      {"\x13", 0x1F13, 0x04},  // Ctrl+S reaches the program
      // Outside ASCII: the code page 437 code with scan code 0.
      {"é", 0x0082, 0},
      {"Ä", 0x008E, 0},
      {"ß", 0x00E1, 0},
      {"½", 0x00AB, 0},
      {"│", 0x00B3, 0},
      {"↑", 0x0018, 0},
      {"°", 0x00F8, 0},
  };
  for (auto c : cases) {
    std::vector<TermKey> got = curses.KeysOf(c.bytes);
    ASSERT_EQ(got.size(), 1u) << Show(got) << " for " << c.bytes;
    EXPECT_EQ(got[0], (TermKey{c.word, c.shift})) << c.bytes;
  }
}

TEST_P(TerminalKeys, UnknownInputIsSwallowedWhole) {
  CursesOn curses(GetParam());
  ASSERT_TRUE(curses.Ok());
  struct {
    const char* bytes;
    std::vector<uint16_t> words;
  } cases[] = {
      {"\x1b[99~x", {0x2D78}},  // unknown CSI key, then x
      {"\x1b[<0;12;5M", {}},    // a mouse report nobody asked for
      {"\x1b[200~", {}},        // bracketed paste start
      {"\x1b[1;9Z"
       "b",
       {0x3062}},
      {"\x1bO9", {}},             // unknown SS3
      {"€", {}},                  // no code page 437 code
      {"\x1b[15;3~q", {0x1071}},  // a known key with modifiers we do not have
      {"a\x1b[99~b", {0x1E61, 0x3062}},
      {"a\xFF"
       "bc",
       {0x1E61, 0x3062, 0x2E63}},  // a byte that is no UTF-8: the rest still comes
  };
  for (auto& c : cases) {
    std::vector<TermKey> got = curses.KeysOf(c.bytes);
    std::vector<uint16_t> words;
    for (auto k : got) words.push_back(k.word);
    if (c.words == std::vector<uint16_t>{0x1071}) {
      // Alt+F5 has a BIOS word (6C00); whatever it gives, the q must follow alone.
      ASSERT_FALSE(words.empty());
      EXPECT_EQ(words.back(), 0x1071) << Show(got);
      continue;
    }
    EXPECT_EQ(words, c.words) << Show(got) << " for " << c.bytes + 1;
  }
}

TEST_P(TerminalKeys, LoneEscapeIsEscapeAfterTheDelay) {
  CursesOn curses(GetParam());
  ASSERT_TRUE(curses.Ok());
  auto start = std::chrono::steady_clock::now();
  std::vector<TermKey> got = curses.KeysOf("\x1b");
  ASSERT_EQ(got.size(), 1u) << Show(got);
  EXPECT_EQ(got[0].word, 0x011B);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // Two quick ESCs are two ESCs, and ESC then a letter at once is Alt.
  got = curses.KeysOf("\x1b\x1b");
  ASSERT_EQ(got.size(), 2u) << Show(got);
  EXPECT_EQ(got[0].word, 0x011B);
  EXPECT_EQ(got[1].word, 0x011B);
  got = curses.KeysOf("\x1bx");
  ASSERT_EQ(got.size(), 1u) << Show(got);
  EXPECT_EQ(got[0], (TermKey{0x2D00, 0x08}));
  // ESC, a pause, then a letter: two keys.
  got = curses.KeysOf("\x1b");
  std::vector<TermKey> more = curses.KeysOf("x");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(got[0].word, 0x011B);
  EXPECT_EQ(more[0].word, 0x2D78);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys, ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const auto& param) {
                           std::string n = param.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A mouse report is no key, whatever the terminal's entry says about the
// mouse: the old form (three raw bytes after ESC [ M, the position as
// characters from 33 up, some of them letters or high bytes), the SGR form
// and the urxvt form. What follows each report still arrives alone.
TEST_P(MouseReports, EveryFormIsSwallowedWholeAndTheNextKeyStays) {
  CursesOn curses(GetParam());
  ASSERT_TRUE(curses.Ok()) << "no terminfo entry for " << GetParam();
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"old form, press at column 39", "\x1b[M G&"},
      {"old form, press at column 48", "\x1b[M P&"},
      {"old form, release at column 65", "\x1b[M#a&"},
      {"old form, Ctrl with the left button", "\x1b[M0G&"},
      {"old form, wheel", "\x1b[M`!!"},
      {"old form, motion", "\x1b[M@yy"},
      {"old form, column 200 as a raw byte", std::string("\x1b[M \xe8") + "&"},
      {"old form, column 200 in UTF-8", "\x1b[M \xc3\xa8&"},
      {"old form, all three at the top", "\x1b[M\x7f\x7f\x7f"},
      {"SGR press", "\x1b[<0;39;5M"},
      {"SGR release", "\x1b[<0;39;5m"},
      {"SGR wheel with Ctrl", "\x1b[<80;120;40M"},
      {"urxvt", "\x1b[32;39;5M"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TermKey> got = curses.KeysOf(c.bytes + "x");
    ASSERT_EQ(got.size(), 1u) << Show(got);
    EXPECT_EQ(got[0].word, 0x2D78) << Show(got);
    // Two reports at once, as a click sends press and release.
    got = curses.KeysOf(c.bytes + c.bytes + "q");
    ASSERT_EQ(got.size(), 1u) << Show(got);
    EXPECT_EQ(got[0].word, 0x1071) << Show(got);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, MouseReports,
                         ::testing::Values("xterm", "xterm-256color", "tmux-256color", "screen", "linux", "vt100"),
                         [](const auto& param) {
                           std::string n = param.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });
