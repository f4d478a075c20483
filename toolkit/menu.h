// SPDX-License-Identifier: GPL-3.0-or-later
// Vertical pull-down menus with hot keys and a remembered position. A menu
// stays on the screen when it returns, so that a sub-menu can open on top
// of it; the caller removes it with MenuClose.
//
// Item string: per item "<", hot key ('-' = separator), state (' '
// enabled, anything else disabled), ">", label up to the next "<". The
// string's first character (the first item's "<") is not read: it remembers
// the last choice, its code being the item number.
#pragma once

#include <string>

#include "toolkit/keyboard.h"  // LastKey tells which key ended the menu

namespace toolkit {

// Shows the menu at the next nesting level with its frame's top-left corner
// at (row, col) and runs it until ENTER, a hot key or ESC. May lower col so
// the menu fits; overwrites items[0] with the chosen item's number.
void PullDownMenu(int row, int& col, const std::string& title, std::string& items);
// Number (1-based) of the item the bar was on when the last menu returned.
int MenuChoice();
// Removes the innermost menu; nothing when no menu is open.
void MenuClose();

}  // namespace toolkit
