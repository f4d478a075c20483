// SPDX-License-Identifier: GPL-3.0-or-later
// The running program's own path, from its DOS environment block.
#pragma once

#include <string>

namespace common {

// dir = directory of the executable with its trailing "\", name = its file
// name, bad = 0; or bad = -1 with dir and name empty when the path does not
// start with a drive letter and ":\".
void GetOwnPath(std::string& dir, std::string& name, int& bad);

}  // namespace common
