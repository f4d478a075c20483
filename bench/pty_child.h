// SPDX-License-Identifier: GPL-3.0-or-later
// A program started on a pseudo-terminal of 80 x 25 for the page and
// manual benchmarks, and what it writes read back.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchpty {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

// argv[0] is a path; the child runs in dir with a UTF-8 xterm and the
// front end the programs choose by themselves.
inline Child Spawn(const std::string& dir, const std::vector<std::string>& argv) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  Child c;
  c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LESS", "", 1);
    unsetenv("MERIDAN_FRONTEND");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return c;
}

// Reads until quietMs pass without output, stopAt (when given) has come or
// limitMs have gone by; lastByte gets the time of the last byte.
inline std::string Drain(int fd, int quietMs, const std::string& stopAt = "", Clock::time_point* lastByte = nullptr,
                         int limitMs = 5000) {
  std::string got;
  const auto start = Clock::now();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
    if (lastByte) *lastByte = Clock::now();
    if (!stopAt.empty() && got.find(stopAt) != std::string::npos) break;
    if (Clock::now() - start > std::chrono::milliseconds(limitMs)) break;
  }
  return got;
}

inline void Send(int fd, const std::string& keys) {
  if (write(fd, keys.data(), keys.size()) < 0) std::perror("write");
}

}  // namespace benchpty
