// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/plain_file.h"

namespace platform {
namespace {

// Writes to a pipe whose reader may be gone; false when it went.
bool WriteToPipe(int fd, const char* p, size_t len) {
  SigpipeHeld held;
  return WriteAll(fd, p, len) == 0;
}

// In the child, after fork: only async-signal-safe calls up to exec.
[[noreturn]] void BecomeChild(const ChildSpec& spec, int inputFd, int nullFd, int errorFd,
                              const struct sigaction* oldInt, const struct sigaction* oldQuit, char* const* argv) {
  if (spec.keyboardToChild) {
    ::sigaction(SIGINT, oldInt, nullptr);
    ::sigaction(SIGQUIT, oldQuit, nullptr);
  }
  ::signal(SIGPIPE, SIG_DFL);
  if (inputFd >= 0) ::dup2(inputFd, 0);
  if (spec.quiet && nullFd >= 0) ::dup2(nullFd, 1);
  if (errorFd >= 0) ::dup2(errorFd, 2);
  if (!spec.shellCommand.empty())
    ::execl("/bin/sh", "sh", "-c", spec.shellCommand.c_str(), static_cast<char*>(nullptr));
  else ::execv(argv[0], argv);
  const char* why = std::strerror(errno);
  (void)!::write(2, "cannot start ", 13);
  (void)!::write(2, argv[0], std::strlen(argv[0]));
  (void)!::write(2, ": ", 2);
  (void)!::write(2, why, std::strlen(why));
  (void)!::write(2, "\n", 1);
  ::_exit(127);
}

}  // namespace

SigpipeHeld::SigpipeHeld() {
  sigset_t pipeSet, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old_);
  sigpending(&pending);
  wasPending_ = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeHeld::~SigpipeHeld() {
  if (!wasPending_) {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

std::string OwnExecutable() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  return exe;
}

ChildEnd RunChild(const ChildSpec& spec) {
  ChildEnd end;
  if (spec.args.empty() && spec.shellCommand.empty()) {
    end.error = "nothing to start";
    return end;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> args = spec.args;
  if (args.empty()) args.push_back("/bin/sh");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (spec.feedInput && ::pipe2(fds, O_CLOEXEC) != 0) {
    end.error = std::strerror(errno);
    return end;
  }
  int nullFd = spec.quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  int errorFd = -1;
  if (!spec.errorFile.empty())
    errorFd = ::open(spec.errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  auto closeAll = [&] {
    for (int fd : {fds[0], fds[1], nullFd, errorFd})
      if (fd >= 0) ::close(fd);
  };

  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  if (spec.keyboardToChild) {
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const ChildSpec::Variable& v : spec.environment) {
      if (v.unset) ::unsetenv(v.name.c_str());
      else ::setenv(v.name.c_str(), v.value.c_str(), 1);
    }
    BecomeChild(spec, fds[0], nullFd, errorFd, &oldInt, &oldQuit, argv.data());
  }
  if (pid < 0) {
    end.error = std::strerror(errno);
  } else {
    end.started = true;
    if (spec.runningPid) *spec.runningPid = pid;
    int left = -1;
    if (fds[0] >= 0) {
      ::close(fds[0]);
      fds[0] = -1;
      end.inputTaken = WriteToPipe(fds[1], spec.input.data(), spec.input.size());
      // A job smaller than the pipe holds is written whole even when the
      // child never reads it: a reading end of our own, opened once all is
      // written (so no write can wait on it), counts what it left behind.
      if (end.inputTaken)
        left = ::open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ::close(fds[1]);
      fds[1] = -1;
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (spec.runningPid) *spec.runningPid = 0;
    end.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1;
    if (left >= 0) {
      int unread = 0;
      if (::ioctl(left, FIONREAD, &unread) == 0 && unread > 0) end.inputTaken = false;
      ::close(left);
    }
  }
  if (spec.keyboardToChild) {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
  }
  closeAll();
  return end;
}

}  // namespace platform
