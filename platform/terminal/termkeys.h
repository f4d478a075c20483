// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal keys as the PC keyboard would give them: ncurses reads and
// matches the terminal's sequences (terminfo), this turns each result into
// a BIOS key word (scan code high, character low) and the shift state the
// keyboard interrupt would leave.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

struct _win_st;  // ncurses WINDOW

namespace platform {

// Shift-state bits of 0040:0017 that a terminal can tell us about.
namespace shift {
constexpr uint8_t kShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
}

struct TermKey {
  uint16_t word;
  uint8_t shift;
  bool operator==(const TermKey&) const = default;
};

// One result of ncurses' wide key read (a key code, or a character) as the
// PC's key; none for keys the PC has no word for. Needs an ncurses screen
// (extended keys are known by their terminfo names only at run time).
std::optional<TermKey> KeyFromCurses(bool isKeyCode, uint32_t value);

// Input modes on top of ncurses' cbreak: Ctrl+S, Ctrl+Q, Ctrl+V, Ctrl+O and
// Ctrl+\ reach the program as keys, Enter arrives as CR; Ctrl+C and Ctrl+Z
// keep their signals.
void SetKeyboardModes(int fd);

// Reads keys on the current ncurses screen.
class KeyReader {
 public:
  // Makes the input window, switches the keypad on and teaches ncurses the
  // common alternative sequences its terminfo entry may lack.
  void Start();
  void Stop();
  // Sends the terminal's keypad-transmit string again (after it was given back).
  void KeypadOn();

  enum class Result { Key, None, Resize };
  // Waits up to timeoutMs for the next key; a lone ESC is ESC once the
  // escape delay has passed; sequences nobody knows are swallowed whole.
  Result Next(int timeoutMs, TermKey& key);

 private:
  void AfterEscape();
  void SkipSequence(uint32_t introducer);
  void SkipMouseReport();
  void SkipOldMouseReport();
  // One byte as the terminal sent it (held bytes first), ERR when none came.
  int ReadByte();
  // As ncurses' wide read (OK with a character, KEY_CODE_YES with a key
  // code, ERR when nothing came in time), but a byte that starts no
  // character of the locale is dropped alone: ncurses' own wide read
  // swallows the bytes after it as well.
  int ReadWide(unsigned int* out);

  _win_st* pad_ = nullptr;
  std::deque<TermKey> queue_;
  std::string held_;             // bytes read that do not make a whole character yet
  bool sgrMousePrefix_ = false;  // the entry's mouse key ends in ESC [ <
};

}  // namespace platform
