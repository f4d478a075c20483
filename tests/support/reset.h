// SPDX-License-Identifier: GPL-3.0-or-later
// Everything a test may have left behind, back as a fresh process has it.
#pragma once

#include "common/state.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/frontend.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "toolkit/line_editor.h"
#include "toolkit/screen.h"

namespace testsupport {

// No files open, no faults injected, no printer state, no error handler,
// no front end, a cold machine, fresh toolkit, line-editor and common
// state. The toolkit is not initialised: tests that start where a program's
// first statement has run call toolkit::InitToolkit; each program's own
// state is reset by its fixture.
inline void ResetEverything() {
  dos::CloseAll();
  dos::ClearFaults();
  dos::ResetPrinters();
  platform::DisarmErrorHandler();
  platform::AttachFrontEnd(nullptr);
  platform::ResetMachine();
  toolkit::ResetToolkit();
  toolkit::ResetLineEditor();
  common::ResetCommon();
}

}  // namespace testsupport
