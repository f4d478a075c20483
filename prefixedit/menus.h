// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu of the prefix-list editor and its two submenus: their item
// strings, where they open under the host's pull-down, and their loops.
#pragma once

#include <cstdint>
#include <string>

namespace prefixedit {

// Items of the three menus; the menu keeps its last choice in the first
// character.
struct MenuItems {
  std::string Main, Sort, Angle;
};
MenuItems& Menus();
void BuildMenuItems();

// Places the three menus for host menu title hostMenu (1..7; others count
// as the nearest) and option row hostRow into the editor state.
void PlaceMenus(int hostMenu, int hostRow);

// Reads the seven field-table entries from the stored constant lines and
// blanks each field's text to its mask's length.
void ReadFieldTable();

// The main menu loop; leaves through the exit path on ESC.
[[noreturn]] void MainMenuLoop();

}  // namespace prefixedit
