// SPDX-License-Identifier: GPL-3.0-or-later
// "meridan setup": the station data file (common/station_file.h) written
// from the command line.
#pragma once

#include <string>
#include <vector>

namespace host {

// "meridan setup ...": parses the arguments after "setup"; prints what it
// did or what is wrong. Returns the exit status.
int SetupCommand(const std::vector<std::string>& args);

}  // namespace host
