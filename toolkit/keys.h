// Names for the keys: the key words the BIOS keyboard service hands over,
// the codes LastKey reports for them, and the exit-key tables of the form
// editor built from key words.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace toolkit {

// Key words: scan code in the high byte, character in the low byte (0 for
// an extended key).
namespace key {
constexpr uint16_t Esc = 0x011B, Enter = 0x1C0D, Backspace = 0x0E08, Tab = 0x0F09, Space = 0x3920;
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00, F6 = 0x4000,
                   F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400, F11 = 0x8500, F12 = 0x8600;
constexpr uint16_t Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00;
constexpr uint16_t PgUp = 0x4900, PgDn = 0x5100, Home = 0x4700, End = 0x4F00;
constexpr uint16_t Ins = 0x5200, Del = 0x5300, CtrlLeft = 0x7300, CtrlRight = 0x7400;
constexpr uint16_t CtrlR = 0x1312, CtrlY = 0x1519;
}  // namespace key

constexpr uint8_t CharOf(uint16_t word) { return uint8_t(word & 0xFF); }
constexpr uint8_t ScanOf(uint16_t word) { return uint8_t(word >> 8); }

// The code LastKey reports for a key word: its character when 1..127,
// otherwise its scan code.
constexpr int LastKeyCode(uint16_t word) {
  return CharOf(word) != 0 && CharOf(word) < 0x80 ? CharOf(word) : ScanOf(word);
}

// The codes LastKey reports, by key.
namespace lastkey {
constexpr int Esc = LastKeyCode(key::Esc), Enter = LastKeyCode(key::Enter),
              Backspace = LastKeyCode(key::Backspace), Tab = LastKeyCode(key::Tab);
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
