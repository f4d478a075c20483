// SPDX-License-Identifier: GPL-3.0-or-later
// Another process holding a lock, as a second program on the same station
// would: it takes the lock, says so, and keeps it until it is released or
// killed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/file_lock.h"

namespace testsupport {

class OtherHolder {
 public:
  // Returns once the child holds the lock at path under the name program
  // (taken() false when it could not).
  OtherHolder(const std::string& path, const std::string& program) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      const char said = platform::TakeLock(path, program) == platform::LockResult::Taken ? 'y' : 'n';
      (void)!::write(up[1], &said, 1);
      char c;
      while (::read(down[0], &c, 1) < 0) {
      }
      platform::DropLock(path);
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    release_ = down[1];
    char said = 0;
    if (::read(up[0], &said, 1) == 1) taken_ = said == 'y';
    ::close(up[0]);
  }
  ~OtherHolder() {
    if (pid_ > 0 && !ended_) Kill();
  }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

  bool taken() const { return taken_; }
  pid_t pid() const { return pid_; }
  // The holder lets go the ordinary way and ends.
  void Release() {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
  }
  // kill -9: the lock file stays behind, its lock goes with the process.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(release_);
    ended_ = true;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool taken_ = false;
  bool ended_ = false;
};

}  // namespace testsupport
