// SPDX-License-Identifier: GPL-3.0-or-later
// mrdn-prefix distance: distance and beam heading between two locators by
// the programs' own method, and on request the exact ellipsoidal geodesic
// between the same points beside it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// args: the words after "distance". Returns the exit status.
int RunDistance(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Why the programs' method refuses a locator: its error code 1..6 (from
// locator 1..3, to locator 4..6) as a sentence naming the locator.
std::string LocatorProblem(int errorCode, const std::string& from, const std::string& to);

}  // namespace tools
