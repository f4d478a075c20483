// SPDX-License-Identifier: GPL-3.0-or-later
// One run of a fuzz target on the file layer: no file open when it starts,
// the first run-time error ends it as Stop ends a program, and every file
// is closed again after it, whichever way it ended.
#pragma once

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"

namespace fuzzsupport {

template <class Body>
void RunOnFiles(Body&& body) {
  dos::CloseAll();
  platform::ArmErrorHandler([](int, int) { return false; });
  try {
    body();
  } catch (const platform::ProgramEnd&) {
  }
  platform::DisarmErrorHandler();
  dos::CloseAll();
}

}  // namespace fuzzsupport
