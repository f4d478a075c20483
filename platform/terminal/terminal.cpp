// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal.h"

#include "platform/os/uncut.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/machine/machine.h"
#include "platform/os/plain_file.h"
#include "platform/os/steady_clock.h"

// From ncurses' term.h, whose macros (lines, columns ...) would clash with our names.
extern "C" int tputs(const char* str, int affcnt, int (*putc)(int));

namespace platform {
namespace {

using Clock = SteadyClock;

// What a signal handler needs to give the terminal back without help from
// anything that is not async-signal-safe: prepared bytes and modes.
struct SignalState {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t redraw = 0;
  volatile sig_atomic_t resized = 0;
  int inFd = -1, outFd = -1;
  termios shell{}, prog{};
  char restore[256] = {};
  size_t restoreLen = 0;
  char retake[256] = {};
  size_t retakeLen = 0;
  // The waking end of the key wait: a signal that the wait must see (a
  // resize, a return from Ctrl+Z) writes a byte here, so the wait needs no
  // time-out of its own.
  int wakeFd = -1;
};
SignalState g_sig;
void (*g_exitHook)() = nullptr;
void (*g_filesHook)() = nullptr;
// File work in progress that an end signal must not cut in two, and the
// signal that waits for it to finish.

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};
struct sigaction g_before[sizeof kCaught / sizeof kCaught[0]];
bool g_installed = false;

void GiveBack() {
  WriteAll(g_sig.outFd, g_sig.restore, g_sig.restoreLen);
  ::tcsetattr(g_sig.inFd, TCSADRAIN, &g_sig.shell);
}

// The files first (pending bytes to the system, scratch copies away), then
// the terminal and the screen image; then end as the signal would have
// ended us: default action, delivered at once or on the handler's return.
void EndBySignal(int sig) {
  if (g_filesHook) g_filesHook();
  if (g_sig.armed) {
    GiveBack();
    g_sig.armed = 0;
  }
  if (g_exitHook) g_exitHook();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void OnEndSignal(int sig) {
  int saved = errno;
  // In the middle of a file statement the statement ends first (LeaveUncut).
  if (!DeferEndSignal(sig)) EndBySignal(sig);
  errno = saved;
}

void Wake() {
  if (g_sig.wakeFd < 0) return;
  char b = 1;
  (void)!::write(g_sig.wakeFd, &b, 1);  // a full pipe has woken the wait already
}

void OnStopSignal(int) {
  int saved = errno;
  if (g_sig.armed) GiveBack();
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Continued: take the terminal again; the page is redrawn at the next show.
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (g_sig.armed) {
    ::tcsetattr(g_sig.inFd, TCSADRAIN, &g_sig.prog);
    WriteAll(g_sig.outFd, g_sig.retake, g_sig.retakeLen);
    g_sig.redraw = 1;
    Wake();
  }
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  g_sig.resized = 1;
  Wake();
  errno = saved;
}

void InstallSignals() {
  if (g_installed) return;
  SetDeferredEnd(EndBySignal);
  for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    int sig = kCaught[i];
    sa.sa_handler = sig == SIGWINCH ? OnResize : sig == SIGTSTP ? OnStopSignal : OnEndSignal;
    ::sigaction(sig, &sa, &g_before[i]);
    // A signal the caller chose to ignore stays ignored (nohup, background jobs).
    if (g_before[i].sa_handler == SIG_IGN && sig != SIGWINCH) ::sigaction(sig, &g_before[i], nullptr);
  }
  g_installed = true;
}

void RemoveSignals() {
  if (!g_installed) return;
  for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) ::sigaction(kCaught[i], &g_before[i], nullptr);
  g_installed = false;
}

std::string* g_capSink = nullptr;
int SinkChar(int c) {
  g_capSink->push_back(char(c));
  return c;
}

// A terminfo string as the terminal must get it: padding ("$<50>") is
// worked out by tputs, never sent as text.
std::string Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  g_capSink = &out;
  tputs(s, 1, SinkChar);
  g_capSink = nullptr;
  return out;
}

void CopyBytes(char* dst, size_t& len, size_t cap, const std::string& s) {
  len = std::min(s.size(), cap);
  std::memcpy(dst, s.data(), len);
}

long MsSince(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// ncurses keeps pictures of the screen, windows the size of the terminal
// cleared at its start, but here it only reads keys: the screen is ours
// (CellWriter). Its LINES and COLUMNS, which override the terminal's size,
// make them one cell while it starts (allocating and clearing them was a
// quarter of the viewer's start-up); the caller's own values, or their
// absence, come back after. Where ncurses takes the terminal it sets the
// scrolling region to its one line: kFullRegion follows.
class OneCellForCurses {
 public:
  OneCellForCurses() {
    for (Saved& s : saved_) {
      const char* value = std::getenv(s.name);
      s.set = value != nullptr;
      if (s.set) s.value = value;
      ::setenv(s.name, "1", 1);
    }
  }
  ~OneCellForCurses() {
    for (const Saved& s : saved_) {
      if (s.set) {
        ::setenv(s.name, s.value.c_str(), 1);
      } else {
        ::unsetenv(s.name);
      }
    }
  }
  OneCellForCurses(const OneCellForCurses&) = delete;
  OneCellForCurses& operator=(const OneCellForCurses&) = delete;

 private:
  struct Saved {
    const char* name;
    bool set = false;
    std::string value;
  };
  Saved saved_[2] = {{"LINES"}, {"COLUMNS"}};
};

constexpr const char* kAutoWrapOff = "\x1b[?7l";
constexpr const char* kFullRegion = "\x1b[r";
// The keypad mode of terminfo's keypad-transmit string also turns the
// numeric keypad into function keys; the PC's keypad types digits (with Num
// Lock), so it goes back to numeric while the cursor keys stay in theirs.
constexpr const char* kNumericKeypad = "\x1b>";
constexpr const char* kOurRestore = "\x1b[0m\x1b[r\x1b[?7h";
// Mouse reporting off in every form a terminal knows (a program before us
// may have left it on): the programs are keyboard only. Terminals ignore
// the modes they do not have.
constexpr const char* kMouseOff =
    "\x1b[?1006l\x1b[?1015l\x1b[?1005l\x1b[?1003l\x1b[?1002l\x1b[?1001l\x1b[?1000l\x1b[?9l";

}  // namespace

void SetSignalExitHook(void (*hook)()) { g_exitHook = hook; }
void SetSignalFilesHook(void (*hook)()) { g_filesHook = hook; }
void CatchEndSignals() { InstallSignals(); }
void ReleaseEndSignals() { RemoveSignals(); }

TerminalFrontEnd::TerminalFrontEnd() = default;
TerminalFrontEnd::TerminalFrontEnd(Options options) : options_(std::move(options)) {}
TerminalFrontEnd::~TerminalFrontEnd() { Restore(); }

bool TerminalFrontEnd::Fail(const std::string& why) {
  problem_ = why;
  failed_ = true;
  if (ttyFd_ >= 0) ::close(ttyFd_);
  ttyFd_ = -1;
  return false;
}

bool TerminalFrontEnd::OpenTerminal(termios& shell) {
  if (options_.inFd >= 0) {
    inFd_ = options_.inFd;
    outFd_ = options_.outFd >= 0 ? options_.outFd : options_.inFd;
  } else if (::isatty(0) && ::isatty(1)) {
    inFd_ = 0;
    outFd_ = 1;
  } else {
    ttyFd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (ttyFd_ < 0) return Fail("there is no terminal to show the screen on");
    inFd_ = outFd_ = ttyFd_;
  }
  if (::tcgetattr(inFd_, &shell) != 0) return Fail("the keyboard input is not a terminal");
  return true;
}

void TerminalFrontEnd::FollowLocale() {
  // Only the character type is set, so numbers keep their C form. A locale
  // with a character set of its own is followed (ncurses decodes typed
  // letters by it, the writer encodes glyphs in it); the C locale says
  // nothing about the terminal, which today is UTF-8.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = std::strcmp(codeset, "UTF-8") == 0;
  bool unset = std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
  if (unset) std::setlocale(LC_CTYPE, "C.UTF-8");
  localeCharset_ = !utf8 && !unset;
}

bool TerminalFrontEnd::StartCurses(const termios& shell) {
  // ncurses gets copies of its own, kept from child programs.
  FILE* in = ::fdopen(::fcntl(inFd_, F_DUPFD_CLOEXEC, 0), "r");
  FILE* out = ::fdopen(::fcntl(outFd_, F_DUPFD_CLOEXEC, 0), "w");
  if (!in || !out) {
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    return Fail("the terminal cannot be opened");
  }
  const char* term = options_.termName.empty() ? nullptr : options_.termName.c_str();
  const char* t = term ? term : std::getenv("TERM");
  std::string name = t ? t : "";
  {
    OneCellForCurses oneCell;
    screen_ = newterm(term, out, in);
  }
  if (!screen_) {
    std::fclose(in);
    std::fclose(out);
    return Fail("the terminal type \"" + name +
                "\" is unknown (set TERM to the terminal's type, e.g. xterm-256color)");
  }
  inFile_ = in;
  outFile_ = out;
  set_term(screen_);
  if (Cap("cup").empty()) {
    // Nothing has been sent yet; ncurses only changed the modes.
    ::tcsetattr(inFd_, TCSADRAIN, &shell);
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(in);
    std::fclose(out);
    inFile_ = outFile_ = nullptr;
    return Fail("the terminal type \"" + name + "\" cannot place the cursor; a full-screen terminal is needed");
  }
  cbreak();
  noecho();
  nonl();
  const char* esc = std::getenv("ESCDELAY");
  set_escdelay(esc && *esc ? std::atoi(esc) : 25);
  SetKeyboardModes(inFd_);
  def_prog_mode();
  keys_.Start();
  refresh();  // ncurses' own start: alternate screen, keypad mode, clear; flushed
  return true;
}

TermCaps TerminalFrontEnd::ReadCaps() const {
  TermCaps caps;
  int colours = tigetnum("colors");
  caps.colours = colours >= 16 ? ColourMode::Sixteen : colours >= 8 ? ColourMode::Eight : ColourMode::Mono;
  // NO_COLOR (set and not empty): the user wants no colour at all.
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) caps.colours = ColourMode::Mono;
  caps.dim = !Cap("dim").empty();
  caps.backColourErase = tigetflag("bce") > 0;
  caps.canScroll = !Cap("csr").empty() && !Cap("indn").empty() && !Cap("rin").empty();
  if (localeCharset_) caps.glyphs = std::make_shared<GlyphSet>(LocaleGlyphs(Cap("acsc"), Cap("smacs"), Cap("rmacs")));
  return caps;
}

void TerminalFrontEnd::PrepareGiveBack() {
  std::string cnorm = Cap("cnorm");
  if (cnorm.empty()) cnorm = "\x1b[?25h";
  CopyBytes(g_sig.restore, g_sig.restoreLen, sizeof g_sig.restore, kOurRestore + cnorm + Cap("rmkx") + LeaveScreen());
  CopyBytes(g_sig.retake, g_sig.retakeLen, sizeof g_sig.retake,
            Cap("smcup") + Cap("smkx") + kNumericKeypad + kAutoWrapOff + kMouseOff + kFullRegion);
}

bool TerminalFrontEnd::TakeOver() {
  if (active_) return true;
  if (failed_) return false;
  termios shell;
  if (!OpenTerminal(shell)) return false;
  FollowLocale();

  g_sig.armed = 0;
  g_sig.inFd = inFd_;
  g_sig.outFd = outFd_;
  g_sig.shell = shell;
  // Ours before ncurses starts, so that it leaves these signals to us.
  if (options_.catchSignals) InstallSignals();

  if (!StartCurses(shell)) return false;
  if (wake_[0] < 0 && ::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  g_sig.wakeFd = wake_[1];
  ::tcgetattr(inFd_, &g_sig.prog);
  PrepareGiveBack();
  g_sig.redraw = 0;
  g_sig.armed = 1;
  active_ = true;
  suspended_ = false;
  rows_ = cols_ = 0;
  CheckSize();
  writer_.Reset(ReadCaps(), rows_, cols_);
  // The bottom-right cell must not scroll the screen.
  writer_.AppendRaw(std::string(kNumericKeypad) + kAutoWrapOff + kMouseOff + kFullRegion);
  return true;
}

// What ends our use of the screen: the alternate screen's exit, or, on a
// terminal without one, a cleared screen with the cursor at its top left.
std::string TerminalFrontEnd::LeaveScreen() {
  std::string rmcup = Cap("rmcup");
  if (!rmcup.empty()) return rmcup;
  std::string clear = Cap("clear");
  return clear.empty() ? std::string("\x1b[H\x1b[2J") : clear;
}

void TerminalFrontEnd::Restore() {
  if (!active_) return;
  if (!suspended_) {
    Flush();
    std::string bytes = kOurRestore;
    std::string cnorm = Cap("cnorm");
    bytes += cnorm.empty() ? "\x1b[?25h" : cnorm;
    // Without an alternate screen our page would stay and the shell would
    // write over it: clear it and home the cursor.
    if (Cap("rmcup").empty()) bytes += LeaveScreen();
    WriteAll(outFd_, bytes.data(), bytes.size());
    endwin();
  }
  g_sig.armed = 0;
  g_sig.wakeFd = -1;
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  keys_.Stop();
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(static_cast<FILE*>(inFile_));
  std::fclose(static_cast<FILE*>(outFile_));
  inFile_ = outFile_ = nullptr;
  ::tcsetattr(inFd_, TCSADRAIN, &g_sig.shell);
  if (options_.catchSignals) RemoveSignals();
  if (ttyFd_ >= 0) ::close(ttyFd_);
  ttyFd_ = -1;
  active_ = false;
  suspended_ = false;
  writer_.Take();
  pending_.clear();
}

void TerminalFrontEnd::Suspend() {
  if (!active_ || suspended_) return;
  Flush();
  std::string bytes = kOurRestore;
  std::string cnorm = Cap("cnorm");
  bytes += cnorm.empty() ? "\x1b[?25h" : cnorm;
  WriteAll(outFd_, bytes.data(), bytes.size());
  endwin();
  g_sig.armed = 0;
  suspended_ = true;
}

void TerminalFrontEnd::Resume() {
  if (!active_ || !suspended_) return;
  set_term(screen_);
  refresh();         // ncurses takes the terminal again: modes, alternate screen
  keys_.KeypadOn();  // now, not at the next read, so that our keypad mode follows it
  WriteAll(outFd_, g_sig.retake, g_sig.retakeLen);
  g_sig.armed = 1;
  suspended_ = false;
  rows_ = cols_ = 0;
  CheckSize();  // the child may have left it at another size
  writer_.Reset(writer_.Caps(), rows_, cols_);
}

bool TerminalFrontEnd::CheckSize() {
  g_sig.resized = 0;
  winsize ws{};
  int rows = 0, cols = 0;
  if (::ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    rows = tigetnum("lines");
    cols = tigetnum("cols");
    if (rows <= 0 || cols <= 0) rows = 25, cols = 80;
  }
  if (rows == rows_ && cols == cols_) return false;
  rows_ = rows;
  cols_ = cols;
  writer_.Reset(writer_.Caps(), rows_, cols_);
  tooSmall_ = false;
  smallShown_ = false;
  return true;
}

void TerminalFrontEnd::ShowTooSmall() {
  PageView page = CurrentPage();
  // Short lines, so that the message fits the smallest window.
  std::string lines[] = {
      "The terminal is too small:",
      "the page needs " + std::to_string(page.columns) + " x " + std::to_string(page.rows) + ",",
      "the terminal has " + std::to_string(cols_) + " x " + std::to_string(rows_) + ".",
      "Make the window larger,",
      "or press Ctrl+C to leave.",
  };
  std::string out = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  int n = int(sizeof lines / sizeof lines[0]);
  int top = rows_ > n ? (rows_ - n) / 2 : 0;
  for (int i = 0; i < n && top + i < rows_; ++i) {
    std::string s = lines[i].substr(0, size_t(cols_));
    int left = (cols_ - int(s.size())) / 2;
    out += "\x1b[" + std::to_string(top + i + 1) + ";" + std::to_string(left + 1) + "H" + s;
  }
  writer_.AppendRaw(out);
  smallShown_ = true;
}

void TerminalFrontEnd::Flush() {
  std::string bytes = writer_.Take();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(outFd_, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd p{outFd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (w <= 0) break;  // the terminal is gone; the keyboard side notices
    done += size_t(w);
  }
  bytesWritten_ += done;
}

void TerminalFrontEnd::Show() {
  if (!TakeOver() || suspended_) return;
  if (g_sig.redraw) {
    g_sig.redraw = 0;
    writer_.Invalidate();
  }
  CheckSize();
  PageView page = CurrentPage();
  tooSmall_ = rows_ < page.rows || cols_ < page.columns;
  if (tooSmall_) {
    if (!smallShown_) ShowTooSmall();
  } else {
    if (smallShown_) {
      smallShown_ = false;
      writer_.Invalidate();
    }
    writer_.Render(page);
  }
  Flush();
  lastShow_ = Clock::now();
}

void TerminalFrontEnd::OnScroll(const ScrollOp& op) {
  if (!active_ || suspended_ || tooSmall_) return;
  writer_.Scroll(op, CurrentPage());
  // Many scrolls between two shows: send them on rather than pile them up.
  if (writer_.Pending().size() > 8192) Flush();
}

bool TerminalFrontEnd::PutQueuedKeys() {
  // Keys typed while the page cannot be seen are not taken.
  if (tooSmall_) pending_.clear();
  bool put = false;
  while (!pending_.empty()) {
    const TermKey& k = pending_.front();
    if (!KeyboardPut(k.word)) break;  // full: the rest waits for room
    SetShiftState(k.shift);
    pending_.pop_front();
    put = true;
  }
  return put;
}

bool TerminalFrontEnd::TakeKeys() {
  TermKey k;
  KeyReader::Result r = keys_.Next(0, k);
  if (r == KeyReader::Result::Resize) {
    g_sig.resized = 1;
    return true;
  }
  if (r != KeyReader::Result::Key) return false;
  quickFailures_ = 0;
  pending_.push_back(k);
  while (pending_.size() < 256 && keys_.Next(0, k) == KeyReader::Result::Key) pending_.push_back(k);
  return true;
}

void TerminalFrontEnd::ReadKeys(int timeoutMs) {
  // What has come already (ncurses may hold bytes of a sequence), then one
  // wait in the kernel for the keyboard or a signal: nothing runs while
  // nothing happens.
  if (TakeKeys() || timeoutMs == 0) return;
  pollfd p[2] = {{inFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int n = ::poll(p, wake_[0] >= 0 ? 2 : 1, timeoutMs);
  if (n > 0 && (p[1].revents & POLLIN)) {
    char buf[64];
    while (::read(wake_[0], buf, sizeof buf) > 0) {
    }
  }
  if (n <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return;
  if (TakeKeys()) return;
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    problem_ = "the terminal has gone";
    throw KeyboardGone{};
  }
  // Readable, yet no key: a sequence swallowed whole, or an input that
  // only ever gives nothing.
  if (++quickFailures_ > 50) {
    problem_ = "the terminal has gone";
    throw KeyboardGone{};
  }
}

void TerminalFrontEnd::WaitForInput(int timeoutMs) {
  Show();
  if (!active_) throw KeyboardGone{};
  Clock::time_point start = Clock::now();
  for (;;) {
    if (PutQueuedKeys()) return;
    if (suspended_) return;
    int wait = -1;
    if (timeoutMs >= 0) wait = int(std::max(0L, timeoutMs - MsSince(start)));
    ReadKeys(wait);
    if (g_sig.resized || g_sig.redraw) Show();
    if (PutQueuedKeys()) return;
    if (timeoutMs >= 0 && MsSince(start) >= timeoutMs) return;
  }
}

void TerminalFrontEnd::Tick() {
  if (failed_ || suspended_) return;
  if (active_ && MsSince(lastShow_) < 50) return;
  Show();
  if (!active_) return;
  ReadKeys(0);
  PutQueuedKeys();
}

}  // namespace platform
