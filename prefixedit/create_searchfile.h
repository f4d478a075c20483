// SPDX-License-Identifier: GPL-3.0-or-later
// The menu command "Create Searchfile" (action 9): question, progress
// window, and the rebuild of the search file from the prefix file.
#pragma once

namespace prefixedit {

void CreateSearchFileCommand();

}  // namespace prefixedit
