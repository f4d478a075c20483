// SPDX-License-Identifier: GPL-3.0-or-later
// The prefix-list editor's main: runs after the common start-up has read
// the hand-over file and armed the error report.
#pragma once

namespace prefixedit {

void EditorMain();

}  // namespace prefixedit
