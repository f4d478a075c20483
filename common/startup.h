// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up both option programs run before their own main, the screen
// preparation their mains begin with, and the common exit path.
#pragma once

namespace common {

struct OptionInfo {
  // The program's own text constants (menu items, help lines, titles),
  // built after the shared tables and before the launch check.
  void (*BuildConstants)() = nullptr;
  // Items of the option's main pull-down, which the hand-over row places
  // (the prefix-list editor's seven unless the option says otherwise).
  int MenuItems = 7;
};

// The start-up sequence: toolkit initialisation, shared tables, the
// program's constants, mouse off, product word, launch check; then either
// the standalone identification line (and the end) or the hand-over file,
// the armed error report and programMain. Returns the exit code; the exit
// path and the plain error line unwind with platform::ProgramEnd.
int RunOption(const OptionInfo& info, void (*programMain)());

// Colour preset 1, menus without shadow.
void PrepareScreen();

// Writes the return text to "$" when it is not empty, then ends the program
// with code 0 (throws platform::ProgramEnd).
[[noreturn]] void ExitPath();

}  // namespace common
