// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal emulator (libvterm) to see what a person would see, and
// pseudo-terminals to run the front end on.
#pragma once

#include <vterm.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace termtest {

class Emulator {
 public:
  explicit Emulator(int rows = 25, int cols = 80);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes);
  void Resize(int rows, int cols);

  VTermScreenCell Cell(int row, int col) const;
  uint32_t Char(int row, int col) const;  // 0x20 for never-written cells
  // ANSI colour index, -1 for the default colour.
  int Fg(int row, int col) const;
  int Bg(int row, int col) const;
  std::string RowText(int row) const;  // UTF-8
  std::string Text() const;            // all rows, '\n' after each
  void Cursor(int& row, int& col) const;
  bool CursorVisible() const { return cursorVisible_; }
  // The mouse reporting the terminal is in (0: none).
  int MouseMode() const { return mouse_; }
  bool AltScreen() const { return altScreen_; }
  // Lines that went off the top of the whole screen (an unwanted scroll).
  int LinesPushedOff() const { return pushedOff_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user);
  static int OnPushLine(int cols, const VTermScreenCell* cells, void* user);
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int mouse_ = 0;
  int pushedOff_ = 0;
};

// A pseudo-terminal pair of the given size.
class Pty {
 public:
  Pty(int rows = 25, int cols = 80);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  void Resize(int rows, int cols);
  void Send(const std::string& bytes);
  // Everything the terminal side has written, reading until quietMs pass
  // without more.
  std::string Drain(int quietMs = 30);
  void CloseMaster();

 private:
  int master_ = -1, slave_ = -1;
};

// A built program run on a pseudo-terminal of its own, in a folder, with
// the terminal type given; what it writes is read into an emulator.
class ProgramOnPty {
 public:
  ProgramOnPty(const std::vector<std::string>& argv, const std::string& dir, const std::string& term,
               const std::vector<std::pair<std::string, std::string>>& env = {}, int rows = 25, int cols = 80);
  ~ProgramOnPty();
  ProgramOnPty(const ProgramOnPty&) = delete;
  ProgramOnPty& operator=(const ProgramOnPty&) = delete;
  pid_t Pid() const { return pid_; }
  // Reads what came; true when something did.
  bool ReadSome(int ms);
  // Waits until the screen shows text, then until the program is quiet.
  bool WaitFor(const std::string& text, int ms = 8000);
  // Reads until quietMs pass without output.
  void Settle(int quietMs = 100);
  void Send(const std::string& bytes);
  // A new window size: the program gets SIGWINCH.
  void Resize(int rows, int cols);
  // Feeds bytes to the emulator as if another program had written them.
  void FeedScreen(const std::string& bytes) { emu_.Feed(bytes); }
  const Emulator& Screen() const { return emu_; }
  // Every byte the program wrote so far.
  const std::string& Output() const { return output_; }
  // Whether the program still runs (reaps it when it has ended).
  bool Running();
  // Waits for the end; the wait status (-1: still running after ms).
  int Finish(int ms = 8000);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  Emulator emu_;
  std::string output_;
};

// Code page 437 text on the colour video page at row, col, every cell in
// attr.
void Text(int row, int col, const std::string& cp437, uint8_t attr);
// The next key from the BIOS keyboard service: scan code high, character
// low.
uint16_t TakeKey();

// Every parameter of every SGR sequence in the bytes, in order.
std::vector<int> SgrParams(const std::string& bytes);

// Whether the terminal's input modes are those of a shell (line editing, echo).
bool ShellModes(int fd);

// Whether bin holds a built launcher and manual viewer.
bool LauncherAndViewerBuilt(const std::string& bin);
// The station file PA3XYZ at JO22FD made in dir by the launcher's setup;
// false when the setup failed.
bool SetUpStation(const std::string& bin, const std::string& dir);

}  // namespace termtest
