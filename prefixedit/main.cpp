// SPDX-License-Identifier: GPL-3.0-or-later
// MRDN_E02, the prefix-list editor.
#include "common/startup.h"
#include "platform/dos/dos.h"
#include "platform/os/file_lock.h"
#include "platform/terminal/program.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/editor_main.h"

int main(int argc, char** argv) {
  // One program at a time writes a station's list: while an action has the
  // list and its search file open, a second editor gets error 70 when it
  // opens them and the tools refuse; at the main menu nothing is held.
  dos::GuardFiles({prefixdb::kPrefixFileName, prefixdb::kSearchFileName},
                  platform::ListLockPath(prefixdb::kPrefixFileName), "MRDN_E02");
  return platform::RunProgram(argc, argv,
                              [] { return common::RunOption(common::OptionInfo{}, &prefixedit::EditorMain); });
}
