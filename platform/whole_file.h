// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file replacement for the command-line programs (the prefix tool's
// imports and updates, the launcher's station file): the new contents are
// written beside the old file and swapped in by dos::ReplaceWith once they
// are on disk, so a failure, a kill or a power cut leaves the old file or
// the new one, whole. Only a regular file (or nothing) is replaced: a
// directory, a FIFO, a symbolic link or a device at the name is refused
// rather than turned into a plain file.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// What stands at path, not following a symbolic link: "" for a regular
// file or nothing, otherwise "a directory", "a FIFO", "a symbolic link",
// "a device", "a socket".
std::string NonFileKind(const std::string& path);

// Replaces (or creates) path with bytes, durably. backup: when not empty
// and path exists, its old contents are first kept (as durably) under that
// name. Returns "" or one line naming the file and what went wrong.
std::string ReplaceWholeFile(const std::string& path, std::string_view bytes,
                             const std::string& backup = "");

}  // namespace dos
