// SPDX-License-Identifier: GPL-3.0-or-later
// Where an option's pull-downs open under the host's pull-down: the rule
// both programs place their menus by, and the check that start-up applies
// to the hand-over row with it.
#pragma once

namespace common {

// Row 25 is the help line: a pull-down's frame ends on row 24 at the latest.
inline constexpr int kPullDownBottom = 24;

// The top row of the frame of a pull-down of items items that would open at
// top: there when it ends on the bottom row or above, otherwise moved up
// to end two rows above top.
int PullDownTop(int top, int items);

// Whether the frame of a pull-down of items items at top lies on the
// screen above the help line.
bool PullDownOnScreen(int top, int items);

// Whether the main pull-down of items items, opened for hand-over row row
// (top row 4 + row), is on the screen. Each second-level pull-down opens
// inside the main one's rows and is moved up the same way, so it is on the
// screen whenever the main one is.
bool PlacesMenusOnScreen(int row, int items);

}  // namespace common
