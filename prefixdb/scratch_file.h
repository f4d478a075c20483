// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file replacement through a scratch copy: the new contents are
// written beside the old file and replace it in one rename once they are on
// disk, so until then the old file stands unchanged.
#pragma once

#include <string>
#include <string_view>

namespace prefixdb {

// The name of the scratch file that a whole-file rewrite of name is written
// to: the same directory and base name with the extension "$$$".
std::string ScratchNameBeside(std::string_view name);

// The lowest file number (1..255) no open file uses.
int FreeFileNumber();

// Opens name as file number n (binary, or random with recordLength),
// emptied first.
void OpenEmptied(const std::string& name, int n, int recordLength = 0);

// The finished scratch file (open as n) replaces target: it is closed, its
// data is put on disk, and one rename puts it in place of the old file.
void CommitAndReplace(int n, const std::string& scratch, std::string_view target);

}  // namespace prefixdb
