// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/editor_main.h"

#include "common/startup.h"
#include "common/state.h"
#include "common/station.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/menus.h"

namespace prefixedit {

void EditorMain() {
  common::PrepareScreen();
  // The host's data file is only read, so a read-only one does not stop us.
  common::ReadStationRecord();
  EditorState& e = Editor();
  const common::CommonState& c = common::Common();
  e.HostMenu = c.Items.MenuTitle;
  e.HostRow = c.Items.MenuRow;

  ReadFieldTable();
  BuildMenuItems();
  PlaceMenus(e.HostMenu, e.HostRow);
  MainMenuLoop();
}

}  // namespace prefixedit
