#include "prefixedit/editor_main.h"

#include "common/startup.h"
#include "common/state.h"
#include "common/station.h"

namespace prefixedit {

// Until the main menu is in: prepare the screen, read the station record
// and leave as the main menu's ESC would.
void EditorMain() {
  common::PrepareScreen();
  common::ReadStationRecord();
  common::Common().ReturnText.clear();
  common::ExitPath();
}

}  // namespace prefixedit
