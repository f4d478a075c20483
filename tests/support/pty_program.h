// SPDX-License-Identifier: GPL-3.0-or-later
// A built program on a pseudo-terminal of its own, as a person starts it
// in a terminal window: keys go in, and what it writes is kept, so that a
// test can wait until a text has appeared instead of for a fixed time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

class PtyProgram {
 public:
  // argv[0] is the program's path; it runs in the current directory.
  explicit PtyProgram(const std::vector<std::string>& argv) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    std::fflush(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::unsetenv("MERIDAN_FRONTEND");
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !ended_) Kill();
    if (master_ >= 0) ::close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t Pid() const { return pid_; }

  // Sends keys, then reads until the screen has been quiet for a while.
  void Keys(const std::string& bytes, int quietMs = 150) {
    (void)!::write(master_, bytes.data(), bytes.size());
    Quiet(quietMs);
  }
  // Reads until nothing came for ms.
  void Quiet(int ms) {
    while (ReadSome(ms)) {
    }
  }
  // Reads until text has come since the last Forget (true), or limitMs
  // have gone by (false). Then reads on until the screen is quiet.
  bool WaitFor(const std::string& text, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (seen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!ReadSome(50) && ended_) return false;
    }
    Quiet(100);
    return true;
  }
  bool Saw(const std::string& text) const { return seen_.find(text) != std::string::npos; }
  void Forget() { seen_.clear(); }

  // Waits for the end; the exit status, or 128 + the signal. A program
  // still running after limitMs is killed: -1.
  int End(int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int st = 0;
    while (::waitpid(pid_, &st, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > end) {
        Kill();
        return -1;
      }
      ReadSome(20);
    }
    ended_ = true;
    return WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
  }

 private:
  bool ReadSome(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[8192];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string seen_;
};

}  // namespace testsupport
