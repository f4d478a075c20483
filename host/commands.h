// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's commands.
#pragma once

#include <string>
#include <vector>

namespace host {

// "meridan start MRDN_E01|MRDN_E02 [--title N] [--row R]": the host screen
// with that pull-down, the hand-over file, the option; returns the option's
// exit status (or 2 for bad arguments).
int StartCommand(const std::vector<std::string>& args);

// One launcher a folder: takes the folder's launcher lock, or says in one
// line on the error output which launcher has it and answers false. The
// lock ends with the process; LeaveFolder lets it go before.
bool HoldFolder();
void LeaveFolder();

// The whole command line (without the program name). menu: set when the
// interactive launcher is to run.
int Dispatch(const std::vector<std::string>& args, bool& menu);

}  // namespace host
