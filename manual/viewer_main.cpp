#include "manual/viewer_main.h"

#include "common/startup.h"
#include "common/state.h"

namespace manual {

// Until the topic menus are in: prepare the screen and leave as the main
// menu's ESC would.
void ViewerMain() {
  common::PrepareScreen();
  common::Common().ReturnText.clear();
  common::ExitPath();
}

}  // namespace manual
