// The key-help line: key names between carets shown in a second colour, the
// row always filled to the full screen width.
#pragma once

#include <string>

namespace toolkit {

// normal and highlight both 0: the pair of the previous call (initially 74h
// and 70h).
void HelpLine(int row, const std::string& text, int normal, int highlight);

}  // namespace toolkit
