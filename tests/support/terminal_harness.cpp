// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/terminal_harness.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/machine/machine.h"
#include "platform/os/cp437.h"
#include "platform/os/plain_file.h"

namespace termtest {
namespace {

// Writes all of bytes to the terminal's master side; stops quietly where
// the other side has gone.
void WriteAll(int fd, const std::string& bytes) { (void)platform::WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace

Emulator::Emulator(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  // Input is decoded as UTF-8, so a cell holds code points rather than single bytes.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // One table serves every Emulator: libvterm keeps the pointer, so it has to outlive the
  // constructor, and the user argument tells the callbacks which object they are for.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = &Emulator::OnTermProp;
  callbacks.sb_pushline = &Emulator::OnPushLine;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // libvterm keeps an alternate buffer only when asked; without it a program's switch would not
  // reach altScreen_.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() { vterm_free(vt_); }

int Emulator::OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<Emulator*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean;
  if (prop == VTERM_PROP_MOUSE) self->mouse_ = val->number;
  return 1;
}

// Only the count is kept; the line's cells are dropped.
int Emulator::OnPushLine(int, const VTermScreenCell*, void* user) {
  ++static_cast<Emulator*>(user)->pushedOff_;
  return 1;
}

void Emulator::Feed(const std::string& bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Emulator::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

// The cell starts zeroed, so a position off the screen reads as blank instead of as stray memory.
VTermScreenCell Emulator::Cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  return c;
}

// Only the first code point counts; combining marks in the cell are ignored.
uint32_t Emulator::Char(int row, int col) const {
  uint32_t ch = Cell(row, col).chars[0];
  return ch == 0 ? 0x20 : ch;
}

// An RGB colour also gives -1, since only palette colours have an index.
int Emulator::Fg(int row, int col) const {
  VTermScreenCell c = Cell(row, col);
  return VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
}

int Emulator::Bg(int row, int col) const {
  VTermScreenCell c = Cell(row, col);
  return VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
}

// Trailing blanks stay in.
std::string Emulator::RowText(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) platform::AppendUtf8(s, char32_t(Char(row, c)));
  return s;
}

std::string Emulator::Text() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) s += RowText(r) + "\n";
  return s;
}

// The position comes from libvterm's state layer, and is reported even while the cursor is hidden.
void Emulator::Cursor(int& row, int& col) const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  row = pos.row;
  col = pos.col;
}

Pty::Pty(int rows, int cols) {
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  openpty(&master_, &slave_, nullptr, nullptr, &ws);
}

Pty::~Pty() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void Pty::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void Pty::Send(const std::string& bytes) { WriteAll(master_, bytes); }

// The quiet time starts again after each read, so steady output keeps this going without limit.
std::string Pty::Drain(int quietMs) {
  std::string out;
  char buf[8192];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

void Pty::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the same number again, which may by then belong to another
  // file.
  master_ = -1;
}

ProgramOnPty::ProgramOnPty(const std::vector<std::string>& argv, const std::string& dir, const std::string& term,
                           const std::vector<std::pair<std::string, std::string>>& env, int rows, int cols)
    : emu_(rows, cols) {
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    // Exit code 126 means the folder could not be entered, 127 that execv failed; Finish gives
    // them as wait statuses, 32256 and 32512. A relative argv[0] is looked up from dir, without a
    // PATH search.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", term.c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    // Cleared so the tester's own settings cannot change the run; env comes afterwards and can set
    // any of them again.
    for (const char* v : {"MERIDAN_FRONTEND", "MERIDAN_KEYS", "NO_COLOR", "LC_ALL", "LC_CTYPE"}) ::unsetenv(v);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

ProgramOnPty::~ProgramOnPty() {
  // Running reaps a child that has ended, so the kill cannot hit a reused process number.
  if (Running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

// One read of at most 8192 bytes, given to both the emulator and output_. False covers silence as
// well as a closed terminal.
bool ProgramOnPty::ReadSome(int ms) {
  char buf[8192];
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      emu_.Feed(std::string(buf, size_t(n)));
      output_.append(buf, size_t(n));
    }
    return n > 0;
  }
  return false;
}

// The screen is searched after each read, even an empty one. Rows are joined by line ends, so text
// that wraps onto the next row is not found. The final Settle can run past ms.
bool ProgramOnPty::WaitFor(const std::string& text, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    ReadSome(20);
    if (emu_.Text().find(text) != std::string::npos) {
      Settle(50);
      return true;
    }
  }
  return false;
}

void ProgramOnPty::Settle(int quietMs) {
  while (ReadSome(quietMs)) {
  }
}

void ProgramOnPty::Send(const std::string& bytes) { WriteAll(master_, bytes); }

void ProgramOnPty::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
  // The emulator must have the same size as the pseudo-terminal, or the program's cursor moves
  // would land in the wrong cells.
  emu_.Resize(rows, cols);
}

bool ProgramOnPty::Running() {
  // A status other than -1 means the child was already reaped; waiting for it again would fail.
  if (status_ != -1 || pid_ <= 0) return false;
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = st;
    return false;
  }
  return true;
}

// Output is read while waiting, because a program blocked on a full terminal buffer would never
// end. Settle then collects what it wrote last.
int ProgramOnPty::Finish(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Running() && std::chrono::steady_clock::now() < end) ReadSome(10);
  Settle(10);
  return status_;
}

std::vector<int> SgrParams(const std::string& bytes) {
  std::vector<int> out;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    // Other sequences stop at a different character: ESC [?25h stops at the question mark and is
    // skipped.
    if (end == std::string::npos || bytes[end] != 'm') continue;
    // The added semicolon closes the last parameter. An empty one counts as 0: "1;;31" gives 1, 0,
    // 31, and a bare ESC [m gives 0.
    std::string list = bytes.substr(at + 2, end - at - 2) + ";";
    for (size_t from = 0, semi; (semi = list.find(';', from)) != std::string::npos; from = semi + 1)
      out.push_back(semi == from ? 0 : std::stoi(list.substr(from, semi - from)));
  }
  return out;
}

// Both flags must be on; a descriptor that is no terminal gives false.
bool ShellModes(int fd) {
  termios t;
  if (::tcgetattr(fd, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

void Text(int row, int col, const std::string& cp437, uint8_t attr) {
  // Each cell takes two bytes, character then attribute: row 2, column 5 is cell 165, at offsets
  // 330 and 331. Text past column 79 runs on into the next row.
  for (size_t i = 0; i < cp437.size(); ++i) {
    platform::PokeB(platform::kColourVideoSeg, uint16_t((row * 80 + col + int(i)) * 2), uint8_t(cp437[i]));
    platform::PokeB(platform::kColourVideoSeg, uint16_t((row * 80 + col + int(i)) * 2 + 1), attr);
  }
}

uint16_t TakeKey() {
  platform::Regs r;
  // Function 0 of the BIOS keyboard service removes the key from the buffer, so successive calls
  // take successive keys.
  r.set_ah(0);
  platform::Int16(r);
  return r.ax;
}

bool LauncherAndViewerBuilt(const std::string& bin) {
  return ::access((bin + "/meridan").c_str(), X_OK) == 0 && ::access((bin + "/MRDN_E01").c_str(), X_OK) == 0;
}

// The command changes to dir first, so bin has to be an absolute path.
bool SetUpStation(const std::string& bin, const std::string& dir) {
  return std::system(("cd " + dir + " && " + bin + "/meridan setup --call PA3XYZ --locator JO22FD >/dev/null 2>&1")
                         .c_str()) == 0;
}

}  // namespace termtest
