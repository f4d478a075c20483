// SPDX-License-Identifier: GPL-3.0-or-later
// Starting an option as the host does: the hand-over file "$", the host's
// screen handed to the option's machine, the option run in the same
// terminal and current directory, and "$" read back afterwards.
#pragma once

#include <string>

#include "common/handover.h"

namespace host {

// The five items for an option chosen under title at row.
common::HandOver HandOverFor(int title, int row);

// The option's executable, beside the launcher's own.
std::string OptionPath(const std::string& program);

struct LaunchResult {
  int Status = 0;               // the option's exit status (128 + signal when killed)
  bool Started = false;         // false: the program could not be started
  bool HandOverLeft = false;    // the option never took "$"
  bool HandOverFailed = false;  // "$" could not be written (a full disk): not started
  std::string Returned;         // the line the option wrote back into "$"
  std::string Messages;         // what the option wrote on its error output (captured only)
};

// Writes "$", hands over the page as it stands (and takes it back when
// interactive), runs the option and waits for it. interactive: the
// launcher's terminal is suspended around the option and the option's error
// output is captured for the host to show.
LaunchResult LaunchOption(const std::string& program, int title, int row, bool interactive);

}  // namespace host
