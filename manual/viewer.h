// SPDX-License-Identifier: GPL-3.0-or-later
// The text viewer: the manual on a full-width window from a chapter's
// heading line on, scrolled line by line or nineteen lines at a time.
#pragma once

#include <string>

namespace manual {

// Runs the viewer on the chapter with this key ("< 43>") until ESC; the
// screen under the window and the menus' help line are restored.
void ShowChapter(const std::string& chapterKey);

}  // namespace manual
