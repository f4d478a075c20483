// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/termkeys.h"

#include <cwchar>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/machine/keywords.h"
#include "platform/os/cp437.h"

namespace platform {
namespace {

// Key codes of our own for sequences we teach ncurses (above its range of
// run-time codes for extended terminfo keys).
constexpr int kOwnBase = 0x6000;
enum Own { kOwnCtrlUp, kOwnCtrlDown, kOwnCtrlRight, kOwnCtrlLeft, kOwnCount };

// Extended keys by base name; the enhanced keyboard's words for Ctrl and Alt.
struct Extended {
  const char* name;
  uint16_t plain, ctrl, alt;
};
constexpr Extended kExtended[] = {
    {"kUP", 0x4800, 0x8D00, 0x9800},  {"kDN", 0x5000, 0x9100, 0xA000},  {"kLFT", 0x4B00, 0x7300, 0x9B00},
    {"kRIT", 0x4D00, 0x7400, 0x9D00}, {"kHOM", 0x4700, 0x7700, 0x9700}, {"kEND", 0x4F00, 0x7500, 0x9F00},
    {"kPRV", 0x4900, 0x8400, 0x9900}, {"kNXT", 0x5100, 0x7600, 0xA100}, {"kIC", 0x5200, 0x9200, 0xA200},
    {"kDC", 0x5300, 0x9300, 0xA300},
};

// Modifier digit of xterm-style names: 2 Shift, 3 Alt, 4 Shift+Alt,
// 5 Ctrl, 6 Shift+Ctrl, 7 Alt+Ctrl, 8 all three.
std::optional<TermKey> ExtendedByName(const char* name) {
  if (!name) return std::nullopt;
  size_t len = std::strlen(name);
  if (len < 3) return std::nullopt;
  char digit = name[len - 1];
  if (digit < '2' || digit > '8') return std::nullopt;
  int bits = digit - '1';  // 1 Shift, 2 Alt, 4 Ctrl
  for (const Extended& e : kExtended) {
    if (std::strlen(e.name) != len - 1 || std::strncmp(e.name, name, len - 1) != 0) continue;
    uint8_t st = 0;
    if (bits & 1) st |= shift::kShift;
    if (bits & 2) st |= shift::kAlt;
    if (bits & 4) st |= shift::kCtrl;
    uint16_t word = (bits & 4) ? e.ctrl : (bits & 2) ? e.alt : e.plain;
    return TermKey{word, st};
  }
  return std::nullopt;
}

// F1..F10 and F11, F12 for a function key offset 0..11 with the words of
// the plain, Shift, Ctrl and Alt rows.
std::optional<TermKey> FunctionKey(int n) {
  static const uint16_t f11[4] = {0x8500, 0x8700, 0x8900, 0x8B00};
  static const uint16_t f1[4] = {0x3B00, 0x5400, 0x5E00, 0x6800};
  static const uint8_t states[4] = {0, shift::kShift, shift::kCtrl, shift::kAlt};
  // xterm numbering: F13..F24 Shift, F25..F36 Ctrl, F49..F60 Alt.
  int group;
  if (n >= 1 && n <= 12) group = 0;
  else if (n >= 13 && n <= 24) group = 1;
  else if (n >= 25 && n <= 36) group = 2;
  else if (n >= 49 && n <= 60) group = 3;
  else return std::nullopt;
  int base = group == 3 ? 48 : group * 12;
  int k = n - base;  // 1..12
  uint16_t word = k <= 10 ? uint16_t(f1[group] + ((k - 1) << 8)) : uint16_t(f11[group] + ((k - 11) << 8));
  return TermKey{word, states[group]};
}

std::optional<TermKey> FromKeyCode(int code) {
  auto plain = [](uint16_t w, uint8_t st = 0) { return std::optional<TermKey>(TermKey{w, st}); };
  switch (code) {
    case KEY_UP: return plain(key::Up);
    case KEY_DOWN: return plain(key::Down);
    case KEY_LEFT: return plain(key::Left);
    case KEY_RIGHT: return plain(key::Right);
    case KEY_HOME:
    case KEY_A1: return plain(key::Home);
    case KEY_END:
    case KEY_C1: return plain(key::End);
    case KEY_PPAGE:
    case KEY_A3: return plain(key::PgUp);
    case KEY_NPAGE:
    case KEY_C3: return plain(key::PgDn);
    case KEY_IC: return plain(key::Ins);
    case KEY_DC: return plain(key::Del);
    case KEY_BACKSPACE: return plain(key::Backspace);
    case KEY_ENTER: return plain(key::Enter);
    case KEY_BTAB: return plain(key::ShiftTab, shift::kShift);
    case KEY_SLEFT: return plain(key::Left, shift::kShift);
    case KEY_SRIGHT: return plain(key::Right, shift::kShift);
    case KEY_SR: return plain(key::Up, shift::kShift);
    case KEY_SF: return plain(key::Down, shift::kShift);
    case KEY_SHOME: return plain(key::Home, shift::kShift);
    case KEY_SEND: return plain(key::End, shift::kShift);
    case KEY_SPREVIOUS: return plain(key::PgUp, shift::kShift);
    case KEY_SNEXT: return plain(key::PgDn, shift::kShift);
    case KEY_SIC: return plain(key::Ins, shift::kShift);
    case KEY_SDC: return plain(key::Del, shift::kShift);
    case kOwnBase + kOwnCtrlUp: return plain(key::CtrlUp, shift::kCtrl);
    case kOwnBase + kOwnCtrlDown: return plain(key::CtrlDown, shift::kCtrl);
    case kOwnBase + kOwnCtrlRight: return plain(key::CtrlRight, shift::kCtrl);
    case kOwnBase + kOwnCtrlLeft: return plain(key::CtrlLeft, shift::kCtrl);
    default: break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(60)) return FunctionKey(code - KEY_F0);
  if (code > KEY_MAX) return ExtendedByName(keyname(code));
  return std::nullopt;
}

std::optional<TermKey> FromCharacter(uint32_t ch) {
  if (ch == 0x7F || ch == 0x08) return TermKey{key::Backspace, 0};
  // Enter sends CR; some set-ups turn it into LF on the way.
  if (ch == 0x0D || ch == 0x0A) return TermKey{key::Enter, 0};
  if (ch == 0x00) return TermKey{0x0300, shift::kCtrl};  // Ctrl+@ (Ctrl+2)
  if (ch == 0x09) return TermKey{key::Tab, 0};
  if (ch == 0x1B) return TermKey{key::Esc, 0};
  if (ch < 0x20) {
    // Ctrl+letter, and Ctrl with \ ] 6 - on a US keyboard.
    static const uint16_t rest[4] = {0x2B1C, 0x1B1D, 0x071E, 0x0C1F};
    if (ch >= 0x1C) return TermKey{rest[ch - 0x1C], shift::kCtrl};
    return TermKey{key::Char(uint8_t(ch)), shift::kCtrl};
  }
  if (ch < 0x7F) {
    static const char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    bool up = (ch >= 'A' && ch <= 'Z') || std::strchr(shifted, int(ch)) != nullptr;
    return TermKey{key::Char(uint8_t(ch)), up ? shift::kShift : uint8_t(0)};
  }
  // Outside ASCII: the code page 437 code, as the Alt and keypad route gives it.
  int code = UnicodeToCp437(char32_t(ch));
  if (code < 0) return std::nullopt;
  return TermKey{uint16_t(code), 0};
}

// Alt with a letter, digit, - or = (the ESC prefix of terminals).
std::optional<TermKey> AltKey(uint32_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch >= '1' && ch <= '9') return TermKey{uint16_t((0x78 + ch - '1') << 8), shift::kAlt};
  if (ch == '0') return TermKey{0x8100, shift::kAlt};
  if (ch == '-') return TermKey{0x8200, shift::kAlt};
  if (ch == '=') return TermKey{0x8300, shift::kAlt};
  if (ch >= 'a' && ch <= 'z') return TermKey{uint16_t(key::Char(uint8_t(ch)) & 0xFF00), shift::kAlt};
  return std::nullopt;
}

}  // namespace

// Our own settings on top of ncurses' cbreak: Ctrl+S, Ctrl+Q, Ctrl+V, Ctrl+O
// and Ctrl+\ reach the program as keys; Enter arrives as CR.
void SetKeyboardModes(int fd) {
  termios t;
  if (::tcgetattr(fd, &t) != 0) return;
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  t.c_lflag &= ~tcflag_t(IEXTEN | ICANON | ECHO);
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSADRAIN, &t);
}

std::optional<TermKey> KeyFromCurses(bool isKeyCode, uint32_t value) {
  return isKeyCode ? FromKeyCode(int(value)) : FromCharacter(value);
}

void KeyReader::Start() {
  queue_.clear();
  pad_ = newpad(1, 1);  // a pad: reading from it never refreshes the screen
  keypad(pad_, TRUE);
  // Where the entry's mouse key is the SGR prefix, parameters follow it;
  // else the old form's three bytes.
  const char* kmous = tigetstr("kmous");
  sgrMousePrefix_ =
      kmous != nullptr && kmous != reinterpret_cast<char*>(-1) && *kmous != 0 && kmous[std::strlen(kmous) - 1] == '<';
  // Sequences of terminals whose terminfo entry differs from the one in TERM
  // (cursor keys in normal mode, the VT220 and console function keys, older
  // Ctrl+arrows); taught only where the entry has nothing of its own.
  struct Alt {
    const char* seq;
    int code;
  };
  static const Alt alts[] = {
      {"\x1b[A", KEY_UP},
      {"\x1b[B", KEY_DOWN},
      {"\x1b[C", KEY_RIGHT},
      {"\x1b[D", KEY_LEFT},
      {"\x1bOA", KEY_UP},
      {"\x1bOB", KEY_DOWN},
      {"\x1bOC", KEY_RIGHT},
      {"\x1bOD", KEY_LEFT},
      {"\x1b[H", KEY_HOME},
      {"\x1b[F", KEY_END},
      {"\x1bOH", KEY_HOME},
      {"\x1bOF", KEY_END},
      {"\x1b[1~", KEY_HOME},
      {"\x1b[4~", KEY_END},
      {"\x1b[7~", KEY_HOME},
      {"\x1b[8~", KEY_END},
      {"\x1b[2~", KEY_IC},
      {"\x1b[3~", KEY_DC},
      {"\x1b[5~", KEY_PPAGE},
      {"\x1b[6~", KEY_NPAGE},
      {"\x1bOP", KEY_F(1)},
      {"\x1bOQ", KEY_F(2)},
      {"\x1bOR", KEY_F(3)},
      {"\x1bOS", KEY_F(4)},
      {"\x1b[11~", KEY_F(1)},
      {"\x1b[12~", KEY_F(2)},
      {"\x1b[13~", KEY_F(3)},
      {"\x1b[14~", KEY_F(4)},
      {"\x1b[15~", KEY_F(5)},
      {"\x1b[17~", KEY_F(6)},
      {"\x1b[18~", KEY_F(7)},
      {"\x1b[19~", KEY_F(8)},
      {"\x1b[20~", KEY_F(9)},
      {"\x1b[21~", KEY_F(10)},
      {"\x1b[[A", KEY_F(1)},
      {"\x1b[[B", KEY_F(2)},
      {"\x1b[[C", KEY_F(3)},
      {"\x1b[[D", KEY_F(4)},
      {"\x1b[[E", KEY_F(5)},
      {"\x1b[1;5A", kOwnBase + kOwnCtrlUp},
      {"\x1b[1;5B", kOwnBase + kOwnCtrlDown},
      {"\x1b[1;5C", kOwnBase + kOwnCtrlRight},
      {"\x1b[1;5D", kOwnBase + kOwnCtrlLeft},
      {"\x1b[5C", kOwnBase + kOwnCtrlRight},
      {"\x1b[5D", kOwnBase + kOwnCtrlLeft},
      {"\x1bOc", kOwnBase + kOwnCtrlRight},
      {"\x1bOd", kOwnBase + kOwnCtrlLeft},
      {"\x1bOa", kOwnBase + kOwnCtrlUp},
      {"\x1bOb", kOwnBase + kOwnCtrlDown},
  };
  for (const Alt& a : alts)
    if (key_defined(a.seq) == 0) define_key(a.seq, a.code);
}

void KeyReader::KeypadOn() {
  if (pad_) keypad(pad_, TRUE);
}

void KeyReader::Stop() {
  if (pad_) delwin(pad_);
  pad_ = nullptr;
  queue_.clear();
  held_.clear();
}

int KeyReader::ReadWide(unsigned int* out) {
  for (;;) {
    if (!held_.empty()) {
      std::mbstate_t state{};
      wchar_t wc = 0;
      const size_t n = std::mbrtowc(&wc, held_.data(), held_.size(), &state);
      if (n == size_t(-1)) {
        held_.erase(0, 1);
        continue;
      }
      if (n != size_t(-2)) {
        held_.erase(0, n == 0 ? 1 : n);
        *out = static_cast<unsigned int>(wc);
        return OK;
      }
    }
    const int c = wgetch(pad_);
    if (c == ERR) {
      if (held_.empty()) return ERR;
      // A character cut short (terminals send each one whole): its first
      // byte goes, the rest is looked at again.
      held_.erase(0, 1);
      continue;
    }
    if (c >= KEY_MIN) {
      held_.clear();
      *out = static_cast<unsigned int>(c);
      return KEY_CODE_YES;
    }
    held_.push_back(char(c));
  }
}

void KeyReader::SkipSequence(uint32_t introducer) {
  // CSI: parameters and intermediates up to one final byte; SS3: one byte.
  // An SGR mouse report's parameters follow its own introducer ('<').
  wtimeout(pad_, 10);
  for (int i = 0; i < 64; ++i) {
    wint_t w;
    int r = ReadWide(&w);
    if (r == ERR) return;
    if (r == KEY_CODE_YES) {  // a key that followed at once
      if (auto k = FromKeyCode(int(w))) queue_.push_back(*k);
      return;
    }
    if (introducer == 'O') return;
    // ESC [ M with no parameters is the old mouse report, whose three
    // bytes would otherwise be taken for typed keys.
    if (introducer == '[' && i == 0 && w == 'M') {
      SkipOldMouseReport();
      return;
    }
    if (w >= 0x20 && w <= 0x3F) continue;
    if (w >= 0x40 && w <= 0x7E) return;
    // Not part of a sequence: a key of its own.
    if (w == 0x1B) {
      AfterEscape();
    } else if (auto k = FromCharacter(uint32_t(w))) {
      queue_.push_back(*k);
    }
    return;
  }
}

int KeyReader::ReadByte() {
  if (!held_.empty()) {
    int c = static_cast<unsigned char>(held_[0]);
    held_.erase(0, 1);
    return c;
  }
  // A byte that is a key of its own in the terminal's entry (DEL as
  // Backspace) comes back as that key: it was still one byte.
  int c = wgetch(pad_);
  return c >= KEY_MIN ? 0x7F : c;
}

void KeyReader::SkipOldMouseReport() {
  // Button, column and row, each one byte from 32 up. A terminal in the
  // UTF-8 mouse mode sends a position past column 95 as two bytes.
  wtimeout(pad_, 10);
  for (int i = 0; i < 3; ++i) {
    int c = ReadByte();
    if (c == ERR) return;
    if (c >= 0xC2 && c <= 0xDF) {
      int more = ReadByte();
      if (more != ERR && (more < 0x80 || more > 0xBF)) held_.insert(held_.begin(), char(more));
    }
  }
}

void KeyReader::SkipMouseReport() {
  // The terminal's mouse prefix matched; nobody asked for reports, so the
  // rest goes: after an SGR prefix ("ESC [ <") parameters up to M or m,
  // else the three bytes of the old form.
  if (sgrMousePrefix_) {
    SkipSequence('<');
    return;
  }
  SkipOldMouseReport();
}

void KeyReader::AfterEscape() {
  // ncurses hands back ESC alone once the escape delay has passed, or at
  // once when what follows matches no key of the terminal.
  wtimeout(pad_, 0);
  wint_t w;
  int r = ReadWide(&w);
  if (r == ERR) {
    queue_.push_back(TermKey{key::Esc, 0});
    return;
  }
  if (r == KEY_CODE_YES) {
    queue_.push_back(TermKey{key::Esc, 0});
    if (auto k = FromKeyCode(int(w))) queue_.push_back(*k);
    return;
  }
  if (w == '[' || w == 'O') {
    SkipSequence(uint32_t(w));
    return;
  }
  if (w == 0x1B) {
    queue_.push_back(TermKey{key::Esc, 0});
    AfterEscape();
    return;
  }
  if (auto k = AltKey(uint32_t(w))) {
    queue_.push_back(*k);
    return;
  }
  if (w < 0x20 || w == 0x7F) {  // ESC, then a control key of its own
    queue_.push_back(TermKey{key::Esc, 0});
    if (auto k = FromCharacter(uint32_t(w))) queue_.push_back(*k);
  }
  // Alt with anything else has no key word: ignored.
}

KeyReader::Result KeyReader::Next(int timeoutMs, TermKey& key) {
  for (;;) {
    if (!queue_.empty()) {
      key = queue_.front();
      queue_.pop_front();
      return Result::Key;
    }
    if (!pad_) return Result::None;
    wtimeout(pad_, timeoutMs);
    wint_t w;
    int r = ReadWide(&w);
    if (r == ERR) return Result::None;
    if (r == KEY_CODE_YES) {
      if (w == KEY_RESIZE) return Result::Resize;
      if (w == KEY_MOUSE) {
        SkipMouseReport();
      } else if (auto k = FromKeyCode(int(w))) {
        queue_.push_back(*k);
      }
    } else if (w == 0x1B) {
      AfterEscape();
    } else if (auto k = FromCharacter(uint32_t(w))) {
      queue_.push_back(*k);
    }
    // Something arrived but gave no key (ignored): look again without waiting
    // longer than asked.
    if (queue_.empty()) timeoutMs = 0;
  }
}

}  // namespace platform
