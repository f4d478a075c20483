// SPDX-License-Identifier: GPL-3.0-or-later
// Small files of the machine itself (a screen image, a page written out
// for a test, /proc/meminfo), read and written with plain system calls:
// not the DOS file layer, which is the programs' own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Up to limit bytes from the start of the file at path; false when it
// cannot be opened or read.
bool ReadPlainFile(const std::string& path, size_t limit, std::string& bytes);
// The file at path made to hold exactly bytes (created with mode 0666 less
// the umask); false when it cannot be.
bool WritePlainFile(const std::string& path, std::string_view bytes);

}  // namespace platform
