// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over file "$" the host writes into the current directory before
// it starts an option: five items, separated by commas or line ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace common {

struct HandOver {
  std::string DataFile;      // 1: full path of the host data file with the station record
  int32_t RecordOffset = 0;  // 2: byte offset of the station record in that file
  int32_t Unused = 0;        // 3: not used by the options
  int16_t MenuTitle = 0;     // 4: host menu-bar title 1..7 the option was chosen under
  int16_t MenuRow = 0;       // 5: row of the option in the host's pull-down (1 = first)
};

inline constexpr const char* kHandOverName = "$";

// Run-time error numbers of a bad hand-over file.
inline constexpr int kErrInputPastEnd = 62;  // fewer than five items
inline constexpr int kErrTypeMismatch = 13;  // text where a number belongs
inline constexpr int kErrOverflow = 6;       // number too large for its item
inline constexpr int kErrOutOfRange = 9;     // title or row outside the host's menus

// Reads the five items from nextByte (-1 at the end of the file): leading
// blanks of an item are skipped; a text item may be quoted and then hold
// commas; numbers are decimal. Returns 0 or the run-time error number.
int ParseHandOver(const std::function<int()>& nextByte, HandOver& out);
int ParseHandOver(std::string_view text, HandOver& out);

// 0, or the error number when the title names none of the host's menus or
// the row puts the option's menus (a main pull-down of menuItems items)
// off the screen.
int CheckHandOverPlacement(const HandOver& h, int menuItems);

// The item line a host writes (what ParseHandOver reads back).
std::string FormatHandOver(const HandOver& h);

// A normal file named "$" in the current directory (a directory or a hidden
// entry of that name does not count).
bool LaunchCheck();

// Opens "$", reads the five items into the common state, closes and deletes
// it. Errors (also a row that puts the option's main pull-down of menuItems
// items off the screen) end the program with the plain error line (the
// report is not armed yet).
void ReadHandOver(int menuItems);

}  // namespace common
