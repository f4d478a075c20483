// SPDX-License-Identifier: GPL-3.0-or-later
// The topic menus, the spine of the manual viewer: the main topic menu of
// six groups, a chapter menu per group and the output menu, placed so that
// they look like sub-menus of the host's pull-down.
#pragma once

namespace manual {

// Builds the item strings into the viewer state (each held for the whole
// run, so a menu reopens on its last choice).
void BuildTopicMenus();

// The placement rule for host menu index m (1..7) and host menu row r:
// main menu row and column, and each second-level menu's row and column,
// into the viewer state.
void PlaceTopicMenus(int m, int r);

// The main loop; ESC there ends the program through the exit path.
[[noreturn]] void RunTopicMenus();

}  // namespace manual
