// SPDX-License-Identifier: GPL-3.0-or-later
// The key words the BIOS keyboard service hands over: scan code in the high
// byte, character in the low byte (0 for an extended key).
#pragma once

#include <cstdint>

namespace platform::key {
constexpr uint16_t Esc = 0x011B, Enter = 0x1C0D, Backspace = 0x0E08, Tab = 0x0F09, Space = 0x3920;
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00, F6 = 0x4000, F7 = 0x4100,
                   F8 = 0x4200, F9 = 0x4300, F10 = 0x4400, F11 = 0x8500, F12 = 0x8600;
constexpr uint16_t Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00;
constexpr uint16_t PgUp = 0x4900, PgDn = 0x5100, Home = 0x4700, End = 0x4F00;
constexpr uint16_t Ins = 0x5200, Del = 0x5300, CtrlLeft = 0x7300, CtrlRight = 0x7400;
constexpr uint16_t CtrlUp = 0x8D00, CtrlDown = 0x9100, ShiftTab = 0x0F00;
constexpr uint16_t CtrlR = 0x1312, CtrlY = 0x1519;

// A typed character with the scan code of its key on a US keyboard (0 for
// characters outside ASCII, as the Alt and keypad route gives them).
uint16_t Char(uint8_t ch);
}  // namespace platform::key
