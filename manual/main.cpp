// SPDX-License-Identifier: GPL-3.0-or-later
// MRDN_E01, the manual viewer.
#include "common/startup.h"
#include "manual/state.h"
#include "manual/viewer_main.h"
#include "platform/terminal/program.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    return common::RunOption(common::OptionInfo{.MenuItems = manual::kTopicGroups}, &manual::ViewerMain);
  });
}
