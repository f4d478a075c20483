// SPDX-License-Identifier: GPL-3.0-or-later
// Locks that let one program at a time write a station's files. Each is a
// kernel lock (flock) on a small lock file beside what it guards, so it
// ends with the process that holds it, a kill -9 included; a lock file
// left by a killed process is taken over by the next one. The lock file,
// not the file it guards, carries the lock: a prefix list is replaced by a
// rename (sort, deletion, an import or update), and a lock on the list's
// own inode would be left behind on the old file.
//
// The holder writes "<program> <process id>" into its lock file, so that a
// refused program can name it, and removes the file when it lets go.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct LockHolder {
  std::string program;  // as the holder named itself ("MRDN_E02", "mrdn-prefix", "meridan")
  long pid = 0;         // 0: could not be read
};

enum class LockResult {
  Taken,   // this process holds the lock now (or held it already)
  Held,    // another process holds it
  Failed,  // the lock file cannot be made (a read-only folder, no such folder)
};

// Takes the lock at path for this process under the name program. Held:
// holder says who has it. Failed: err is the errno. With wait, waits until
// the other process lets go instead of answering Held.
LockResult TakeLock(const std::string& path, std::string_view program, bool wait = false,
                    LockHolder* holder = nullptr, int* err = nullptr);
// Lets the lock at path go (nothing when this process does not hold it).
void DropLock(const std::string& path);
bool HoldsLock(const std::string& path);

// The lock of the prefix list at listPath: "<list name in lower case>.lock"
// in the list's folder, so that every program finds the same one whatever
// case it writes the name in.
std::string ListLockPath(const std::string& listPath);
// The lock of a launcher in the current folder (where it writes "$").
std::string LauncherLockPath();

}  // namespace platform
