// SPDX-License-Identifier: GPL-3.0-or-later
// Screen texts of the manual viewer, as code page 437 bytes.
#pragma once

#include <string>

namespace manual {

// The viewer's help line: the arrow pair is characters 18h and 19h.
inline const std::string kViewerHelp =
    std::string(" ^ESC^-Menu    ^") + char(0x18) + "+" + char(0x19) + "^-Per line     ^PgUp/PgDn^-Per page   ";

inline const std::string kViewerTitle = "User's manual MERIDAN.EXE     ";
inline const std::string kNoText = "No text found      ";

// Colours: light grey on blue for the window and text, bright white on
// blue for the title and heading lines.
constexpr int kTextAttr = 0x17, kHeadingAttr = 0x1F;

}  // namespace manual
