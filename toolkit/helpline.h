// SPDX-License-Identifier: GPL-3.0-or-later
// The key-help line: key names between carets shown in a second colour, the
// row always filled to the full screen width.
#pragma once

#include <string>

namespace toolkit {

// Where both programs and the launcher show it, and in which colours.
constexpr int kHelpRow = 25;
constexpr int kHelpNormal = 0x70, kHelpHighlight = 0x74;

// The texts shared by several screens.
inline constexpr const char* kPreviousMenuHelp = " ^ESC^-Previous Menu ";
inline constexpr const char* kContinueHelp = " ^Y, y^ = Continue    ^Other key^ = DO NOT continue  ";
// An empty help line while an operation runs.
inline constexpr const char* kBlankHelp = " ";

// normal and highlight both 0: the pair of the previous call (initially 74h
// and 70h).
void HelpLine(int row, const std::string& text, int normal, int highlight);
// The help line on its row in its colours.
void HelpLine(const std::string& text);

}  // namespace toolkit
