// SPDX-License-Identifier: GPL-3.0-or-later
// meridan: the launcher that stands in for the host logbook program.
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/host_screen.h"
#include "platform/terminal/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool menu = false;
  int status = host::Dispatch(args, menu);
  if (!menu) return status;
  status = platform::RunProgram(argc, argv, [] { return host::HostMain(); });
  host::LeaveFolder();
  return status;
}
