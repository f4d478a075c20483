// SPDX-License-Identifier: GPL-3.0-or-later
// Names for the keys: the key words the BIOS keyboard service hands over,
// the codes LastKey reports for them, the key strings WaitKey returns and
// the exit-key tables of the form editor, all built from key words.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/machine/keywords.h"

namespace toolkit {

// Key words: scan code in the high byte, character in the low byte (0 for
// an extended key). The names are the platform's own.
namespace key = platform::key;

constexpr uint8_t CharOf(uint16_t word) { return uint8_t(word & 0xFF); }
constexpr uint8_t ScanOf(uint16_t word) { return uint8_t(word >> 8); }

// The code LastKey reports for a key word: its character when 1..127,
// otherwise its scan code.
constexpr int LastKeyCode(uint16_t word) {
  return CharOf(word) != 0 && CharOf(word) < 0x80 ? CharOf(word) : ScanOf(word);
}

// The codes LastKey reports, by key.
namespace lastkey {
constexpr int Esc = LastKeyCode(key::Esc), Enter = LastKeyCode(key::Enter), Backspace = LastKeyCode(key::Backspace),
              Tab = LastKeyCode(key::Tab);
constexpr int F1 = LastKeyCode(key::F1), F2 = LastKeyCode(key::F2), F3 = LastKeyCode(key::F3),
              F4 = LastKeyCode(key::F4), F5 = LastKeyCode(key::F5), F6 = LastKeyCode(key::F6),
              F7 = LastKeyCode(key::F7), F8 = LastKeyCode(key::F8), F9 = LastKeyCode(key::F9),
              F10 = LastKeyCode(key::F10), F11 = LastKeyCode(key::F11), F12 = LastKeyCode(key::F12);
constexpr int Up = LastKeyCode(key::Up), Down = LastKeyCode(key::Down), Left = LastKeyCode(key::Left),
              Right = LastKeyCode(key::Right);
constexpr int PgUp = LastKeyCode(key::PgUp), PgDn = LastKeyCode(key::PgDn), Home = LastKeyCode(key::Home),
              End = LastKeyCode(key::End);
constexpr int Ins = LastKeyCode(key::Ins), Del = LastKeyCode(key::Del), CtrlLeft = LastKeyCode(key::CtrlLeft),
              CtrlRight = LastKeyCode(key::CtrlRight);
constexpr int CtrlR = LastKeyCode(key::CtrlR), CtrlY = LastKeyCode(key::CtrlY);
}  // namespace lastkey

// A key word as WaitKey returns it: one character for an ordinary key,
// character 0 and the scan code for an extended key.
inline std::string KeyString(uint16_t word) {
  if (CharOf(word) != 0) return std::string(1, char(CharOf(word)));
  return std::string{char(0), char(ScanOf(word))};
}

// An exit-key table for SetFormExitKeys: per key word the pair (character,
// 0) for a plain key or (0, scan code) for an extended key.
inline std::string ExitKeys(std::initializer_list<uint16_t> words) {
  std::string table;
  for (uint16_t w : words) {
    if (CharOf(w) != 0) {
      table += char(CharOf(w));
      table += '\0';
    } else {
      table += '\0';
      table += char(ScanOf(w));
    }
  }
  return table;
}

}  // namespace toolkit
