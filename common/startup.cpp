// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/startup.h"

#include "common/errorreport.h"
#include "common/handover.h"
#include "common/infoblock.h"
#include "common/state.h"
#include "common/tables.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace common {

int RunOption(const OptionInfo& info, void (*programMain)()) {
  // However the program ends, it does not leave a handler behind.
  struct Disarm {
    ~Disarm() { platform::DisarmErrorHandler(); }
  } disarm;

  toolkit::InitToolkit();
  ResetCommon();
  BuildErrorTable();
  if (info.BuildConstants) info.BuildConstants();
  toolkit::MouseOff();
  Common().ProductWord = std::string(kProductWord);

  if (!LaunchCheck()) {
    StandalonePath();
    return 0;
  }
  ReadHandOver(info.MenuItems);
  ArmReportHandler();
  programMain();
  ExitPath();
}

void PrepareScreen() {
  toolkit::SelectScheme(1);
  toolkit::SchemeTable table{};
  toolkit::GetScheme(table);
  table[toolkit::scheme::kShadow] = 0;
  toolkit::SetScheme(table);
}

void ExitPath() {
  const std::string& text = Common().ReturnText;
  if (!text.empty()) {
    // A number no action keeps open, so the exit path never collides with
    // a file an interrupted action left open.
    int n = 255;
    while (n > 1 && dos::IsOpen(n)) --n;
    RT(dos::Open(kHandOverName, dos::Mode::Output, n));
    RT(dos::Write(n, text + "\r\n"));
    RT(dos::Close(n));
  }
  dos::CloseAll();
  throw platform::ProgramEnd{0};
}

}  // namespace common
