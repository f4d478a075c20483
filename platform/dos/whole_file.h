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

#include <sys/stat.h>

namespace dos {

// What stands at path, not following a symbolic link: "" for a regular
// file or nothing, otherwise "a directory", "a FIFO", "a symbolic link",
// "a device", "a socket".
std::string NonFileKind(const std::string& path);

// Replaces (or creates) path with bytes, durably. backup: when not empty
// and path exists, its old contents are first kept (as durably) under that
// name. Returns "" or one line naming the file and what went wrong.
std::string ReplaceWholeFile(const std::string& path, std::string_view bytes, const std::string& backup = "");

// The bytes of the open regular file fd as they stood at one moment, for
// a program that reads a file another one may be writing (the shell tool
// beside an open editor): no write lies half inside them. A write that
// crosses a 4 KiB page of the file reaches a concurrent read page by page,
// so a plain read can see a record new before the page edge and old after
// it. state, when given, gets the file's state the bytes belong to (see
// SameFileState). Returns 0; EFBIG when the file holds more than limit
// bytes; ENOMEM; EAGAIN when the file changed at every try for two
// seconds; or the errno of a failed read. Never waits for a lock.
int ReadSnapshot(int fd, size_t limit, std::string& bytes, struct stat* state = nullptr);

// The same file with the same length and change times: no write reached
// it between the two looks.
bool SameFileState(const struct stat& a, const struct stat& b);

// Makes backup hold what path holds now, as durably: where the file
// system has hard links, as a second name of the same file, so nothing is
// copied (for the caller that replaces path next: until then a write to
// path in place reaches backup too); elsewhere as a copy. Returns "" or
// one line naming the file and what went wrong.
std::string KeepAs(const std::string& path, const std::string& backup);

}  // namespace dos
