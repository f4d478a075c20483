// A terminal emulator (libvterm) to see what a person would see, and
// pseudo-terminals to run the front end on.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>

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

// Code page 437 text on the colour video page at row, col, every cell in
// attr.
void Text(int row, int col, const std::string& cp437, uint8_t attr);
// The next key from the BIOS keyboard service: scan code high, character
// low.
uint16_t TakeKey();

// Whether the terminal's input modes are those of a shell (line editing, echo).
bool ShellModes(int fd);

}  // namespace termtest
