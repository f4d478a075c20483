// SPDX-License-Identifier: GPL-3.0-or-later
// A program waiting for a key does nothing at all until something comes:
// no system call while it waits, and a key, a resize and an end signal are
// still seen at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"

using termtest::ProgramOnPty;

namespace {

std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t c;
  while (in >> c) out.push_back(c);
  return out;
}

bool Traced(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

// System calls that ended while strace watched, from its log: the call a
// process sat in when strace came or went (and its restart on attach) is
// not one.
std::vector<std::string> CallsEnded(const std::string& log) {
  std::vector<std::string> calls;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("<detached ...>") != std::string::npos || line.find("<unfinished ...>") != std::string::npos ||
        line.find("restart_syscall(") != std::string::npos || line.find("resuming interrupted") != std::string::npos)
      continue;
    if (line.find(" = ") != std::string::npos || line.find("resumed>") != std::string::npos) calls.push_back(line);
  }
  return calls;
}

}  // namespace

TEST(Idle, WaitingForAKeyMakesNoSystemCallsYetKeysResizesAndSignalsArriveAtOnce) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  std::string bin = MRDN_BIN_DIR;
  if (!termtest::LauncherAndViewerBuilt(bin)) GTEST_SKIP() << "the launcher or the manual viewer is not built";
  const testsupport::ScratchDir scratch(testsupport::ScratchDir::kStayOutside);
  ASSERT_TRUE(termtest::SetUpStation(bin, scratch.path()));
  ProgramOnPty p({bin + "/meridan", "start", "MRDN_E01"}, scratch.path(), "xterm-256color");
  ASSERT_TRUE(p.WaitFor("Print u. manual")) << p.Screen().Text();
  std::vector<pid_t> watched{p.Pid()};
  for (pid_t c : Children(p.Pid())) watched.push_back(c);
  ASSERT_EQ(watched.size(), 2u) << "the launcher runs the viewer as its child";

  // strace on the launcher and the viewer, both waiting (the launcher for
  // the viewer, the viewer for a key).
  const std::string log = scratch / "strace.log";
  std::vector<std::string> args{"strace", "-f", "-qq", "-o", log};
  for (pid_t w : watched) {
    args.push_back("-p");
    args.push_back(std::to_string(w));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t tracer = ::fork();
  if (tracer == 0) {
    ::execvp("strace", argv.data());
    ::_exit(127);
  }
  bool attached = false;
  for (int i = 0; i < 250 && !attached; ++i) {
    attached = Traced(watched[0]) && Traced(watched[1]);
    if (!attached) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!attached) {
    ::kill(tracer, SIGKILL);
    ::waitpid(tracer, nullptr, 0);
    GTEST_SKIP() << "strace cannot attach here (no ptrace)";
  }
  // A second of waiting: a wait that polls would make dozens of calls.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ::kill(tracer, SIGINT);
  ::waitpid(tracer, nullptr, 0);
  std::vector<std::string> calls = CallsEnded(testsupport::ReadFile(log));
  std::string shown;
  for (size_t i = 0; i < calls.size() && i < 10; ++i) shown += calls[i] + "\n";
  EXPECT_EQ(calls.size(), 0u) << shown;

  // A key is seen at once.
  p.Send("p");
  EXPECT_TRUE(p.WaitFor("To Printer LPT1")) << p.Screen().Text();
  // So is a resize, and a resize back.
  p.Resize(20, 70);
  EXPECT_TRUE(p.WaitFor("too small")) << p.Screen().Text();
  p.Resize(25, 80);
  EXPECT_TRUE(p.WaitFor("To Printer LPT1")) << p.Screen().Text();
  // And an end signal: the viewer ends, and the launcher with it.
  ::kill(watched[1], SIGTERM);
  EXPECT_NE(p.Finish(), -1) << "the viewer did not end on SIGTERM";
}
