// SPDX-License-Identifier: GPL-3.0-or-later
// Keys written as text, for scripted runs without a terminal
// (MERIDAN_KEYS) and for tests:
//   names     Enter Esc Tab Space Backspace Up Down Left Right PgUp PgDn
//             Home End Ins Del F1..F12 CtrlLeft CtrlRight
//             Ctrl+<letter> Alt+<letter or digit>   (names ignore case)
//   "text"    typed characters (UTF-8; \" and \\ inside), each with the
//             scan code of its key; characters outside ASCII as their
//             code page 437 code with scan code 0
//   0xHHHH    a key word as it is
// separated by blanks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// False (and error says where) when a word is not a key.
bool ParseKeyScript(const std::string& text, std::vector<uint16_t>& keys, std::string& error);

}  // namespace platform
