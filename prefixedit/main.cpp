// MRDN_E02, the prefix-list editor.
#include "common/startup.h"
#include "platform/program.h"
#include "prefixedit/editor_main.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    return common::RunOption(common::OptionInfo{}, &prefixedit::EditorMain);
  });
}
