// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/viewer_main.h"

#include "common/startup.h"
#include "common/state.h"
#include "manual/document.h"
#include "manual/topics.h"

namespace manual {

void ViewerMain() {
  common::PrepareScreen();
  LoadManual();
  BuildTopicMenus();
  const auto& items = common::Common().Items;
  PlaceTopicMenus(items.MenuTitle, items.MenuRow);
  RunTopicMenus();
}

}  // namespace manual
