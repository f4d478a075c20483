// SPDX-License-Identifier: GPL-3.0-or-later
// Crash tests: run a piece of work in a child process and kill it with
// SIGKILL after a delay, the way a power cut or a killed terminal stops a
// program in the middle of a long file operation. The child can report
// progress (for example "record 4000 is committed") through a pipe; the
// parent gets every report that was made before the kill, and then checks
// the files the child left behind.
//
//   auto end = testsupport::RunAndKill(
//       [](const testsupport::Report& report) {
//         for (int r = 1; r <= 100000; ++r) { ...; if (r % 1000 == 0) report(r); }
//       },
//       std::chrono::milliseconds(20));
//   // end.killed, end.reports.back() = the last record the child vouched for
//
// Use a random delay (printed with the test's output) to hit different
// points; a child that finishes before the delay is simply not killed.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace testsupport {

using Report = std::function<void(int64_t)>;

// A child process running work, ended with _exit: 0 when work returned, 1
// when it threw (no test framework clean-up runs in the child).
inline pid_t StartChild(const std::function<void()>& work) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;  // the parent, or -1
  int code = 0;
  try {
    work();
  } catch (...) {
    code = 1;
  }
  ::_exit(code);
}

struct ChildEnd {
  bool killed = false;           // the kill arrived before the work was done
  int exitCode = -1;             // when not killed: 0 = the work ended normally
  std::vector<int64_t> reports;  // in the order made
};

// Waits for the child; how it ended.
inline ChildEnd WaitChild(pid_t pid) {
  ChildEnd end;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return end;
  end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return end;
}

// Sleeps for delay, kills the child with SIGKILL (a child that has ended
// already is not hit), and waits for it.
inline ChildEnd KillChildAfter(pid_t pid, std::chrono::microseconds delay) {
  const auto us = delay.count();
  const timespec ts{time_t(us / 1000000), long((us % 1000000) * 1000)};
  ::nanosleep(&ts, nullptr);
  ::kill(pid, SIGKILL);
  return WaitChild(pid);
}

// Runs work in a child that may report progress through a pipe, and kills
// it with SIGKILL after delay unless it has ended by then.
inline ChildEnd RunAndKill(const std::function<void(const Report&)>& work, std::chrono::microseconds delay) {
  int fds[2];
  if (::pipe(fds) != 0) return ChildEnd{};
  pid_t pid = StartChild([&] {
    ::close(fds[0]);
    Report report = [fd = fds[1]](int64_t value) {
      // 8 bytes are written whole on a pipe.
      while (::write(fd, &value, sizeof value) < 0) {
      }
    };
    work(report);
  });
  if (pid < 0) return ChildEnd{};
  ::close(fds[1]);
  std::vector<char> bytes;
  auto drain = [&](int timeoutMs) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) return false;
    bytes.insert(bytes.end(), buf, buf + n);
    return true;
  };
  auto deadline = std::chrono::steady_clock::now() + delay;
  bool childClosed = false;
  while (!childClosed) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) > 0) {
      char buf[4096];
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) childClosed = true;
      else bytes.insert(bytes.end(), buf, buf + n);
    }
  }
  if (!childClosed) ::kill(pid, SIGKILL);
  while (drain(1000)) {
  }
  ::close(fds[0]);
  ChildEnd end = WaitChild(pid);
  for (size_t i = 0; i + sizeof(int64_t) <= bytes.size(); i += sizeof(int64_t)) {
    int64_t v;
    std::memcpy(&v, bytes.data() + i, sizeof v);
    end.reports.push_back(v);
  }
  return end;
}

// The delays of a series of kills aimed at a run that took about runUs
// undisturbed: each drawn at random from 0 to the estimate. A run that
// beat its kill (a loaded machine timed the first run slow) makes the
// estimate smaller, so the following kills are aimed earlier and keep
// hitting the work itself.
class KillDelays {
 public:
  KillDelays(long runUs, unsigned seed) : runUs_(std::max(1L, runUs)), rng_(seed) {}
  std::chrono::microseconds Next() { return std::chrono::microseconds(long(rng_() % uint64_t(runUs_ + 1))); }
  void RunFinished() { runUs_ = std::max(1L, runUs_ * 3 / 4); }

 private:
  long runUs_;
  std::mt19937 rng_;
};

}  // namespace testsupport
