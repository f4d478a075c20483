// SPDX-License-Identifier: GPL-3.0-or-later
// mrdn-prefix diff: what a new release of the country file changes, for a
// ham deciding whether to update: prefixes and exact calls added, removed
// or moved to another entity, zones and positions changed, and with a file
// of the user's own calls which of them change entity or zones.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// args: the words after "diff". Returns the exit status: 0 done, 1 a file
// that cannot be read, 2 wrong usage.
int RunDiff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
