// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/placement.h"

namespace common {

int PullDownTop(int top, int items) {
  // The frame takes a row above and below the items.
  if (items + top + 1 > kPullDownBottom) return top - items - 3;
  return top;
}

bool PullDownOnScreen(int top, int items) { return top >= 1 && top + items + 1 <= kPullDownBottom; }

bool PlacesMenusOnScreen(int row, int items) { return PullDownOnScreen(PullDownTop(4 + row, items), items); }

}  // namespace common
