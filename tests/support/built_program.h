// SPDX-License-Identifier: GPL-3.0-or-later
// One of the built programs run in a child in the current directory, its
// standard input empty, its output and error output taken back together
// through a pipe (which no file-size limit touches).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ChildSetting {
  // The largest file the program may write (a full disk or a quota, as it
  // sees them); RLIM_INFINITY: no limit.
  rlim_t fileLimit = RLIM_INFINITY;
  // SIGXFSZ as the program finds it: ignored, as a shell that traps it
  // leaves it (the write then fails), or the kernel's default (it ends the
  // program) to show that the program itself ignores it.
  bool fileSizeSignalIgnored = true;
  std::vector<std::pair<std::string, std::string>> environment;
};

// name: the program's file name in the build's bin folder. Returns its exit
// status, 128 + the signal when one ended it.
inline int RunBuiltProgram(const std::string& name, const std::vector<std::string>& args, std::string& out,
                           const ChildSetting& setting = {}) {
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const std::string program = std::string(MRDN_BIN_DIR) + "/" + name;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    const int none = ::open("/dev/null", O_RDONLY);
    if (none >= 0) ::dup2(none, 0);
    for (const auto& [variable, value] : setting.environment) ::setenv(variable.c_str(), value.c_str(), 1);
    ::signal(SIGXFSZ, setting.fileSizeSignalIgnored ? SIG_IGN : SIG_DFL);
    if (setting.fileLimit != RLIM_INFINITY) {
      const rlimit r{setting.fileLimit, setting.fileLimit};
      ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  out.clear();
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
