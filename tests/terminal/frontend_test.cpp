// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal front end on pseudo-terminals: taking over, drawing, keys,
// size, giving the terminal back on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/machine/frontend.h"
#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/cp437.h"
#include "platform/os/runerror.h"
#include "platform/terminal/program.h"
#include "platform/terminal/terminal.h"
#include "tests/support/terminal_harness.h"

using namespace platform;
using termtest::Emulator;
using termtest::Pty;
using termtest::TakeKey;
using termtest::Text;

namespace {

void SetCursor(int row, int col) {
  Regs r;
  r.set_ah(2);
  r.dx = uint16_t((row << 8) | col);
  Int10(r);
}

// The page as a person reads it on the emulator equals the machine's page
// (a larger terminal shows blanks beside and below it).
void ExpectPageShown(const Emulator& emu) {
  for (int r = 0; r < emu.Rows(); ++r) {
    std::string want;
    for (int c = 0; c < emu.Cols(); ++c) {
      uint8_t ch = r < 25 && c < 80 ? CellChar(r, c) : ' ';
      platform::AppendUtf8(want, ch == 0 ? U' ' : Cp437ToUnicode(ch));
    }
    ASSERT_EQ(emu.RowText(r), want) << "row " << r;
  }
}

struct OnPty {
  Pty pty;
  Emulator emu;
  TerminalFrontEnd fe;
  OnPty(int rows = 25, int cols = 80)
      : pty(rows, cols),
        emu(rows, cols),
        fe(TerminalFrontEnd::Options{pty.Slave(), pty.Slave(), "xterm-256color", false}) {
    AttachFrontEnd(&fe);
  }
  ~OnPty() {
    fe.Restore();
    AttachFrontEnd(nullptr);
  }
  void Update() { emu.Feed(pty.Drain(20)); }
};

}  // namespace

TEST(TerminalFrontEnd, TakesTheTerminalOnlyWhenThePageIsFirstShown) {
  ResetMachine();
  OnPty t;
  EXPECT_EQ(t.pty.Drain(20), "");
  EXPECT_TRUE(termtest::ShellModes(t.pty.Slave()));
  Text(3, 5, "Hello ╔═╗", 0x1E);
  Text(24, 70, "bottom end", 0x4F);
  SetCursor(3, 6);
  t.fe.Show();
  t.Update();
  EXPECT_TRUE(t.emu.AltScreen());
  EXPECT_FALSE(termtest::ShellModes(t.pty.Slave()));
  ExpectPageShown(t.emu);
  int r, c;
  t.emu.Cursor(r, c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 6);
  EXPECT_TRUE(t.emu.CursorVisible());
  // Hiding the cursor by its shape hides it on the terminal.
  Regs hide;
  hide.set_ah(1);
  hide.cx = 0x2000;
  Int10(hide);
  t.fe.Show();
  t.Update();
  EXPECT_FALSE(t.emu.CursorVisible());
}

TEST(TerminalFrontEnd, GivesTheTerminalBackAsItWas) {
  ResetMachine();
  OnPty t;
  t.fe.Show();
  t.Update();
  t.fe.Restore();
  t.Update();
  EXPECT_FALSE(t.emu.AltScreen());
  EXPECT_TRUE(t.emu.CursorVisible());
  EXPECT_TRUE(termtest::ShellModes(t.pty.Slave()));
  // Auto-margins are back on: a long line wraps as the shell expects.
  t.emu.Feed("\x1b[H" + std::string(85, 'x'));
  EXPECT_EQ(t.emu.Char(1, 4), U'x');
}

// ncurses starts believing LINES and COLUMNS of one cell (its screen
// pictures are not ours to need); the caller's own settings stay as they
// were, and the terminal scrolls as a whole again.
TEST(TerminalFrontEnd, TakingTheTerminalLeavesLinesAndColumnsAsTheyWere) {
  ::setenv("LINES", "40", 1);
  ::unsetenv("COLUMNS");
  ResetMachine();
  {
    OnPty t;
    Text(24, 0, "bottom row", 0x07);
    t.fe.Show();
    t.Update();
    ASSERT_NE(std::getenv("LINES"), nullptr);
    EXPECT_STREQ(std::getenv("LINES"), "40");
    EXPECT_EQ(std::getenv("COLUMNS"), nullptr);
    EXPECT_EQ(t.emu.RowText(24).substr(0, 10), "bottom row");
    // A line feed on the last row moves every row up: no region of one line is left.
    t.emu.Feed("\x1b[25;1H\n");
    EXPECT_EQ(t.emu.RowText(23).substr(0, 10), "bottom row");
  }
  ::unsetenv("LINES");
}

TEST(TerminalFrontEnd, KeysGoIntoTheBiosBufferInOrderAndNoneIsLost) {
  ResetMachine();
  OnPty t;
  t.fe.Show();
  t.Update();
  t.pty.Send("\x1b[1;5D");
  EXPECT_EQ(TakeKey(), 0x7300);
  EXPECT_EQ(PeekB(kBiosDataSeg, bda::kShiftState) & 0x04, 0x04);
  t.pty.Send("q");
  EXPECT_EQ(TakeKey(), 0x1071);
  EXPECT_EQ(PeekB(kBiosDataSeg, bda::kShiftState), 0);
  // More keys at once than the BIOS buffer holds (a paste): all arrive.
  std::string typed = "the quick brown fox jumps over the lazy dog";
  t.pty.Send(typed);
  std::string got;
  for (size_t i = 0; i < typed.size(); ++i) got += char(TakeKey() & 0xFF);
  EXPECT_EQ(got, typed);
  t.Update();
}

TEST(TerminalFrontEnd, TooSmallTerminalSaysSoUntilItIsLargeEnough) {
  ResetMachine();
  Text(0, 0, "PAGE TOP", 0x70);
  OnPty t(20, 60);
  t.fe.Show();
  t.Update();
  EXPECT_TRUE(t.fe.TooSmall());
  std::string all = t.emu.Text();
  EXPECT_NE(all.find("too small"), std::string::npos) << all;
  EXPECT_NE(all.find("80 x 25"), std::string::npos) << all;
  EXPECT_NE(all.find("60 x 20"), std::string::npos) << all;
  EXPECT_NE(all.find("Ctrl+C"), std::string::npos) << all;
  // Keys typed at a screen nobody can see are not taken.
  t.pty.Send("x");
  t.fe.WaitForInput(100);
  EXPECT_EQ(KeyboardPending(), 0);
  // The window grows: the page comes back whole.
  t.pty.Resize(30, 100);
  t.emu.Resize(30, 100);
  t.fe.WaitForInput(30);
  t.Update();
  EXPECT_FALSE(t.fe.TooSmall());
  ExpectPageShown(t.emu);
  // Shrunk again by a little: the message again.
  t.pty.Resize(25, 79);
  t.emu.Resize(25, 79);
  t.fe.Show();
  t.Update();
  EXPECT_NE(t.emu.Text().find("too small"), std::string::npos);
}

TEST(TerminalFrontEnd, TooSmallMessageFitsASmallWindowWhole) {
  // Each line of the message whole on the screen, however small it is.
  for (auto [rows, cols] : {std::pair{6, 26}, std::pair{10, 40}, std::pair{24, 80}}) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    ResetMachine();
    OnPty t(rows, cols);
    t.fe.Show();
    t.Update();
    std::string all = t.emu.Text();
    for (const char* part : {"too small", "the page needs 80 x 25,", "Ctrl+C to leave."})
      EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
  }
}

namespace {
// The numeric keypad types digits: after the last keypad-transmit string the
// keypad is switched back to numeric mode.
bool KeypadNumeric(const std::string& out) {
  size_t app = out.rfind("\x1b="), num = out.rfind("\x1b>");
  return num != std::string::npos && (app == std::string::npos || num > app);
}
}  // namespace

TEST(TerminalFrontEnd, SuspendGivesTheTerminalToAChildAndResumeRedraws) {
  ResetMachine();
  Text(10, 10, "launcher screen", 0x1F);
  OnPty t;
  t.fe.Show();
  std::string out = t.pty.Drain(20);
  EXPECT_TRUE(KeypadNumeric(out));
  t.emu.Feed(out);
  t.fe.Suspend();
  t.Update();
  EXPECT_TRUE(termtest::ShellModes(t.pty.Slave()));
  EXPECT_FALSE(t.emu.AltScreen());
  // The child draws what it likes.
  t.emu.Feed("\x1b[?1049h\x1b[2J\x1b[10;10Hchild was here\x1b[?1049l");
  t.fe.Resume();
  t.fe.Show();
  t.pty.Send("7");
  EXPECT_EQ(TakeKey(), 0x0837);  // a read: ncurses sends nothing more of its own
  out = t.pty.Drain(20);
  EXPECT_TRUE(KeypadNumeric(out));
  t.emu.Feed(out);
  EXPECT_FALSE(termtest::ShellModes(t.pty.Slave()));
  EXPECT_TRUE(t.emu.AltScreen());
  ExpectPageShown(t.emu);
  t.pty.Send("\x1bOP");
  EXPECT_EQ(TakeKey(), 0x3B00);
}

TEST(TerminalFrontEnd, KeyboardIsGoneWhenTheTerminalCloses) {
  ResetMachine();
  OnPty t;
  t.fe.Show();
  t.Update();
  t.pty.CloseMaster();
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) t.fe.WaitForInput(50);
      },
      KeyboardGone);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(TerminalFrontEnd, ScrollsOfTheVideoBiosUseTheTerminalsScrolling) {
  ResetMachine();
  OnPty t;
  for (int r = 0; r < 25; ++r) Text(r, 0, "line " + std::to_string(r) + std::string(70, char('a' + r)), 0x1E);
  t.fe.Show();
  t.Update();
  size_t before = t.fe.BytesWritten();
  Regs r;
  r.ax = 0x0601;
  r.set_bh(0x1E);
  r.cx = 0x0100;
  r.dx = 0x174F;
  Int10(r);
  Text(23, 0, "a new line at the bottom", 0x1E);
  t.fe.Show();
  t.Update();
  EXPECT_LT(t.fe.BytesWritten() - before, 200u);
  ExpectPageShown(t.emu);
}

// ---- Whole programs in a child process on their own terminal ----

namespace {

struct ChildRun {
  int status = 0;
  std::string output;
  bool shellModesAfter = false;
};

// A program run through RunProgram in a child whose terminal is a fresh
// pty, as a person would start it from a shell.
class Child {
 public:
  explicit Child(const std::function<int()>& body, const char* screenImage = nullptr) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    std::fflush(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::unsetenv("MERIDAN_FRONTEND");
      // The plainest locale: the front end must find UTF-8 itself.
      for (const char* v : {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"}) ::unsetenv(v);
      std::setlocale(LC_ALL, "C");
      if (screenImage) ::setenv("MERIDAN_SCREEN", screenImage, 1);
      char arg0[] = "child";
      char* argv[] = {arg0, nullptr};
      int code = RunProgram(1, argv, body);
      std::fflush(nullptr);
      ::_exit(code);
    }
  }
  ~Child() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  pid_t Pid() const { return pid_; }
  // Reads what the child wrote; true when something came.
  bool ReadSome(int ms) {
    char buf[8192];
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        run_.output.append(buf, size_t(n));
        emu_.Feed(std::string(buf, size_t(n)));
      }
      return n > 0;
    }
    return false;
  }
  // Waits until the terminal shows text (then until it is quiet).
  bool WaitFor(const std::string& text, int ms = 4000) {
    for (int waited = 0; waited < ms; waited += 20) {
      ReadSome(20);
      if (emu_.Text().find(text) != std::string::npos) {
        while (ReadSome(30)) {
        }
        return true;
      }
    }
    return false;
  }
  void Send(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
  void Resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);  // the child gets SIGWINCH
    emu_.Resize(rows, cols);
  }
  const Emulator& Screen() const { return emu_; }
  // Waits for the child to end; what it wrote and the modes it left.
  ChildRun Finish() {
    for (;;) {
      int st;
      pid_t w = ::waitpid(pid_, &st, WNOHANG);
      while (ReadSome(5)) {
      }
      if (w == pid_) {
        run_.status = st;
        break;
      }
    }
    done_ = true;
    while (ReadSome(10)) {
    }
    termios tm;
    if (::tcgetattr(master_, &tm) == 0) run_.shellModesAfter = (tm.c_lflag & ICANON) && (tm.c_lflag & ECHO);
    return run_;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool done_ = false;
  ChildRun run_;
  Emulator emu_;
};

int ShowReadyAndWait() {
  Text(0, 0, "READY", 0x70);
  for (;;) TakeKey();
}

}  // namespace

TEST(RunProgram, AProgramThatOnlyPrintsNeverTouchesTheTerminal) {
  Child child([] {
    std::printf("just one line\n");
    return 4;
  });
  ChildRun run = child.Finish();
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 4);
  EXPECT_EQ(run.output, "just one line\r\n");
  EXPECT_TRUE(run.shellModesAfter);
}

TEST(RunProgram, RestoresTheTerminalOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int signal;  // 0: ends by itself
    int code;
  };
  Case cases[] = {
      {"return",
       [] {
         Text(0, 0, "READY", 0x70);
         CurrentFrontEnd()->Show();
         return 5;
       },
       0, 5},
      {"ProgramEnd",
       [] {
         Text(0, 0, "READY", 0x70);
         CurrentFrontEnd()->Show();
         throw ProgramEnd{3};
         return 0;
       },
       0, 3},
      {"KeyboardGone",
       [] {
         Text(0, 0, "READY", 0x70);
         CurrentFrontEnd()->Show();
         throw KeyboardGone{};
         return 9;
       },
       0, 0},
      {"SIGINT", ShowReadyAndWait, SIGINT, 0},
      {"SIGTERM", ShowReadyAndWait, SIGTERM, 0},
      {"SIGHUP", ShowReadyAndWait, SIGHUP, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sig = c.signal;
    Child child(c.body);
    if (sig) {
      EXPECT_TRUE(child.WaitFor("READY"));
      ::kill(child.Pid(), sig);
    }
    ChildRun run = child.Finish();
    if (sig) {
      ASSERT_TRUE(WIFSIGNALED(run.status));
      EXPECT_EQ(WTERMSIG(run.status), sig);
    } else {
      ASSERT_TRUE(WIFEXITED(run.status));
      EXPECT_EQ(WEXITSTATUS(run.status), c.code);
    }
    EXPECT_NE(run.output.find("READY"), std::string::npos);
    EXPECT_TRUE(run.shellModesAfter);
    Emulator emu;
    emu.Feed(run.output);
    EXPECT_FALSE(emu.AltScreen());
    EXPECT_TRUE(emu.CursorVisible());
  }
}

TEST(RunProgram, ScreenImageIsWrittenBackEvenWhenKilledBeforeAnyShow) {
  char path[] = "/tmp/mrdn-image-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::unlink(path);
  Child child(
      [] {
        Text(2, 2, "never shown", 0x07);
        std::printf("WORKING\n");
        std::fflush(stdout);
        for (;;) ::pause();
        return 0;
      },
      path);
  ASSERT_TRUE(child.WaitFor("WORKING"));
  ::kill(child.Pid(), SIGTERM);
  ChildRun run = child.Finish();
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
  EXPECT_EQ(run.output, "WORKING\r\n");  // the terminal was never touched
  ResetMachine();
  ASSERT_TRUE(LoadScreenImage(path));
  EXPECT_EQ(TextAt(3, 3, 11), "never shown");
  ::unlink(path);
}

TEST(RunProgram, ScreenImageIsWrittenBackEvenWhenKilled) {
  char path[] = "/tmp/mrdn-image-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::unlink(path);
  Child child(
      [] {
        Text(5, 5, "kept on the way out", 0x4E);
        SetCursor(7, 9);
        return ShowReadyAndWait();
      },
      path);
  ASSERT_TRUE(child.WaitFor("READY"));
  ::kill(child.Pid(), SIGTERM);
  ChildRun run = child.Finish();
  ASSERT_TRUE(WIFSIGNALED(run.status));
  ResetMachine();
  ASSERT_TRUE(LoadScreenImage(path));
  EXPECT_EQ(TextAt(6, 6, 19), "kept on the way out");
  EXPECT_EQ(AttrAt(6, 6), 0x4E);
  EXPECT_EQ(TextAt(1, 1, 5), "READY");
  int r, c;
  CursorPosition(r, c);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(c, 9);
  ::unlink(path);
}

TEST(RunProgram, HeadlessWithKeysFromTheEnvironment) {
  ::setenv("MERIDAN_FRONTEND", "headless", 1);
  ::setenv("MERIDAN_KEYS", "\"hi\" F1 Ctrl+R 0x1234", 1);
  char page[] = "/tmp/mrdn-page-XXXXXX";
  int fd = ::mkstemp(page);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::setenv("MERIDAN_PAGE", page, 1);
  std::vector<uint16_t> keys;
  char arg0[] = "prog";
  char* argv[] = {arg0, nullptr};
  int code = RunProgram(1, argv, [&] {
    Text(2, 0, "headless page", 0x07);
    for (;;) keys.push_back(TakeKey());
    return 1;
  });
  EXPECT_EQ(code, 0);  // the script ran out
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x2368, 0x1769, 0x3B00, 0x1312, 0x1234}));
  FILE* f = std::fopen(page, "rb");
  ASSERT_NE(f, nullptr);
  char buf[4096];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_NE(std::string(buf, n).find("headless page"), std::string::npos);
  ::unlink(page);

  ::setenv("MERIDAN_KEYS", "Enter Bogus", 1);
  EXPECT_EQ(RunProgram(1, argv, [] { return 0; }), 2);
  ::unsetenv("MERIDAN_FRONTEND");
  ::unsetenv("MERIDAN_KEYS");
  ::unsetenv("MERIDAN_PAGE");
}

TEST(RunProgram, TypedUtf8ArrivesAsCodePage437WhateverTheLocale) {
  // The child starts in the C locale with no language set at all.
  Child child([] {
    Text(0, 0, "READY", 0x70);
    uint16_t first = TakeKey();
    uint16_t second = TakeKey();
    return first == 0x0082 && second == 0x00E1 ? 7 : 1;
  });
  ASSERT_TRUE(child.WaitFor("READY"));
  child.Send("éß");
  ChildRun run = child.Finish();
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 7);
}

TEST(RunProgram, ResizingTheWindowRedrawsAndTooSmallSaysSo) {
  Child child([] {
    Text(0, 0, "READY", 0x70);
    Text(24, 60, "bottom right corner", 0x1F);
    for (;;)
      if (TakeKey() == key::Esc) return 0;
  });
  ASSERT_TRUE(child.WaitFor("bottom right corner"));
  child.Resize(20, 70);
  EXPECT_TRUE(child.WaitFor("too small")) << child.Screen().Text();
  child.Resize(30, 90);
  EXPECT_TRUE(child.WaitFor("bottom right corner")) << child.Screen().Text();
  EXPECT_EQ(child.Screen().Text().find("too small"), std::string::npos);
  child.Send("\x1b");
  ChildRun run = child.Finish();
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_TRUE(run.shellModesAfter);
}

TEST(TerminalFrontEnd, WhatTheTerminalTypeCanShowDecidesTheColours) {
  struct {
    const char* term;
    ColourMode colours;
    bool scrolls;
  } cases[] = {
      {"xterm-256color", ColourMode::Sixteen, true},
      {"tmux-256color", ColourMode::Sixteen, true},
      {"xterm", ColourMode::Eight, true},
      {"linux", ColourMode::Eight, false},
      {"vt100", ColourMode::Mono, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.term);
    ResetMachine();
    Text(0, 0, "bright", 0x1E);
    Pty pty;
    Emulator emu;
    TerminalFrontEnd fe(TerminalFrontEnd::Options{pty.Slave(), pty.Slave(), c.term, false});
    ASSERT_TRUE(fe.TakeOver()) << fe.Problem();
    EXPECT_EQ(fe.Writer().Caps().colours, c.colours);
    EXPECT_EQ(fe.Writer().Caps().canScroll, c.scrolls);
    fe.Show();
    emu.Feed(pty.Drain(20));
    EXPECT_EQ(emu.RowText(0).substr(0, 6), "bright");
    VTermScreenCell cell = emu.Cell(0, 0);
    if (c.colours == ColourMode::Eight) {
      EXPECT_TRUE(cell.attrs.bold);
      EXPECT_EQ(emu.Fg(0, 0), 3);  // yellow shown as bold brown
    }
    fe.Restore();
    EXPECT_TRUE(termtest::ShellModes(pty.Slave()));
  }
}

// Leaving must not leave the page for the shell to write over: the
// alternate screen is left, or, where a terminal has none, the screen is
// cleared with the cursor at its top left.
TEST(TerminalFrontEnd, LeavingClearsTheScreenOfATerminalWithoutAlternateScreen) {
  for (const char* term : {"linux", "vt100", "xterm-256color"}) {
    SCOPED_TRACE(term);
    ResetMachine();
    Text(24, 0, "help line", 0x70);
    Pty pty;
    Emulator emu;
    TerminalFrontEnd fe(TerminalFrontEnd::Options{pty.Slave(), pty.Slave(), term, false});
    ASSERT_TRUE(fe.TakeOver()) << fe.Problem();
    fe.Show();
    emu.Feed(pty.Drain(20));
    ASSERT_EQ(emu.RowText(24).substr(0, 9), "help line");
    fe.Restore();
    emu.Feed(pty.Drain(20));
    EXPECT_EQ(emu.RowText(24).find("help line"), std::string::npos);
    // The shell goes on from the top of the cleared screen.
    int r, c;
    emu.Cursor(r, c);
    if (std::string(term) != "xterm-256color") {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(c, 0);
    }
  }
}

// Terminfo strings may carry padding ("$<50>" in vt100's clear): it is the
// terminal's delay, never text to show.
TEST(TerminalFrontEnd, PaddingInTerminfoStringsIsNeverSentAsText) {
  for (const char* term : {"vt100", "vt220", "linux", "xterm-256color"}) {
    SCOPED_TRACE(term);
    ResetMachine();
    Text(0, 0, "page", 0x70);
    Pty pty;
    TerminalFrontEnd fe(TerminalFrontEnd::Options{pty.Slave(), pty.Slave(), term, false});
    ASSERT_TRUE(fe.TakeOver()) << fe.Problem();
    fe.Show();
    fe.Suspend();
    fe.Resume();
    fe.Show();
    fe.Restore();
    std::string all = pty.Drain(20);
    EXPECT_EQ(all.find("$<"), std::string::npos) << all;
  }
}

TEST(TerminalFrontEnd, ATerminalThatCannotPlaceTheCursorIsLeftAlone) {
  ResetMachine();
  for (const char* term : {"dumb", "no-such-terminal-type"}) {
    SCOPED_TRACE(term);
    Pty pty;
    // In a child: ncurses keeps a little memory of a failed start for good,
    // which the leak checker of a sanitizer build would count against us.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      TerminalFrontEnd fe(TerminalFrontEnd::Options{pty.Slave(), pty.Slave(), term, false});
      AttachFrontEnd(&fe);
      bool gone = false;
      try {
        fe.WaitForInput(10);
      } catch (const KeyboardGone&) {
        gone = true;
      }
      bool named = fe.Problem().find(term) != std::string::npos;
      ::_exit(gone && named ? 0 : 1);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "no KeyboardGone, or the message does not name the type";
    EXPECT_EQ(pty.Drain(20), "");
    EXPECT_TRUE(termtest::ShellModes(pty.Slave()));
  }
}

TEST(TerminalFrontEnd, LongWorkShowsThePageNowAndThenAndKeepsTypeahead) {
  ResetMachine();
  OnPty t;
  t.fe.Show();
  t.Update();
  Text(5, 5, "progress 10%", 0x07);
  t.pty.Send("\x1b[11~");  // F1 typed during the work
  // The work ticks for a while: the page appears without any wait for a key.
  for (int i = 0; i < 20; ++i) {
    Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  t.Update();
  EXPECT_EQ(t.emu.RowText(5).substr(5, 12), "progress 10%");
  EXPECT_EQ(KeyboardPending(), 1);
  EXPECT_EQ(TakeKey(), 0x3B00);
}

TEST(RunProgram, WithoutATerminalItSaysSoAndFails) {
  int errPipe[2];
  ASSERT_EQ(::pipe(errPipe), 0);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal: /dev/tty cannot be opened
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(errPipe[1], 2);
    ::unsetenv("MERIDAN_FRONTEND");
    char arg0[] = "child";
    char* argv[] = {arg0, nullptr};
    ::_exit(RunProgram(1, argv, [] {
      Text(0, 0, "nobody sees this", 0x07);
      TakeKey();
      return 0;
    }));
  }
  ::close(errPipe[1]);
  std::string err;
  char buf[512];
  ssize_t n;
  while ((n = ::read(errPipe[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
  ::close(errPipe[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_NE(err.find("no terminal"), std::string::npos) << err;
}
