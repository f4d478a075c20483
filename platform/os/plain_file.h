// SPDX-License-Identifier: GPL-3.0-or-later
// Plain system calls for the machine's own bytes: small files of its own
// (a screen image, a page written out for a test, /proc/meminfo) and
// whole writes to a descriptor. Not the DOS file layer, which is the
// programs' own.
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
// Writes all n bytes at p to fd, again where a signal cut a write short:
// 0, or the errno of the write that failed (ENOSPC for one that took
// nothing). Only write(2), so a signal handler may call it.
int WriteAll(int fd, const void* p, size_t n);

}  // namespace platform
