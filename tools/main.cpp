// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/prefix_tool.h"

int main(int argc, char** argv) {
  // A file-size limit then fails the write (EFBIG), which is reported and
  // cleaned up like a full disk, instead of killing the program with its
  // scratch files left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tools::RunPrefixTool(args, std::cout, std::cerr);
}
