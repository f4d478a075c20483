// SPDX-License-Identifier: GPL-3.0-or-later
// The package as a user meets it: the launcher in a real terminal emulator
// (tmux), a pull-down opened, an option started from it and left again, and
// the launcher left. Skipped when tmux is not installed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace {

const std::string kBin = MRDN_BIN_DIR;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its standard output, or nothing when it failed.
bool Shell(const std::string& cmd, std::string* output = nullptr) {
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  if (output) *output = out;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// One tmux server of our own, its socket in the test's scratch folder,
// one 80 x 25 window.
class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() {
    Shell(Cmd("kill-server"));
    std::filesystem::remove(socket_);
  }

  std::string Cmd(const std::string& args) const { return "tmux -S " + Quote(socket_) + " -f /dev/null " + args; }

  bool Start(const std::string& dir, const std::string& command) {
    return Shell(Cmd("new-session -d -s e2e -x 80 -y 25 -c " + Quote(dir) + " " + Quote(command))) &&
           Shell(Cmd("set-option -g xterm-keys on"));
  }
  // Key names as tmux knows them (Escape, Enter, Down ...) or literal text.
  void Keys(const std::string& keys) { Shell(Cmd("send-keys -t e2e " + keys)); }
  std::string Screen() const {
    std::string out;
    Shell(Cmd("capture-pane -p -t e2e"), &out);
    return out;
  }
  // Waits up to 10 s for text to be on the screen.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitGone(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

class TerminalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Shell("tmux -V")) GTEST_SKIP() << "tmux is not installed";
    std::string out;
    ASSERT_TRUE(Shell("cd " + Quote(dir_) + " && " + Quote(kBin + "/meridan") +
                          " setup --call PA3XYZ --locator JO22FD </dev/null",
                      &out))
        << out;
  }
  testsupport::ScratchDir scratch_{testsupport::ScratchDir::kStayOutside};
  const std::string& dir_ = scratch_.path();
};

TEST_F(TerminalSession, LauncherStartsThePrefixEditorAndBothAreLeftWithEsc) {
  Tmux tmux(dir_ + "/tmux.socket");
  // The shell stays after the launcher so that its exit status and the
  // restored terminal can be read.
  std::string command = "TERM=xterm-256color " + Quote(kBin + "/meridan") +
                        "; echo meridan-ended-with-$?; sleep 60";
  ASSERT_TRUE(tmux.Start(dir_, "sh -c " + Quote(command)));
  ASSERT_TRUE(tmux.WaitFor("MERIDAN  radio amateur logbook")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("PA3XYZ  JO22FD"), std::string::npos) << tmux.Screen();

  // Files, then Prefix list: the editor's main menu opens over the host's
  // pull-down, which stays visible.
  tmux.Keys("f");
  ASSERT_TRUE(tmux.WaitFor("Prefix list")) << tmux.Screen();
  tmux.Keys("p");
  ASSERT_TRUE(tmux.WaitFor("Create Searchfile")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("ESC-Previous Menu")) << tmux.Screen();
  std::string inOption = tmux.Screen();
  EXPECT_NE(inOption.find("MERIDAN  radio amateur logbook"), std::string::npos) << inOption;
  EXPECT_NE(inOption.find("Restore"), std::string::npos) << "the host's pull-down underneath:\n" << inOption;

  // ESC leaves the option; the launcher's pull-down is back.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Choose item")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitGone("Create Searchfile")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("ended ("), std::string::npos) << "the option ended cleanly:\n" << tmux.Screen();

  // ESC to the bar, ESC out of the launcher.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Leave MERIDAN")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("meridan-ended-with-0")) << tmux.Screen();
  std::string after = tmux.Screen();
  EXPECT_EQ(after.find("radio amateur logbook"), std::string::npos)
      << "the terminal is given back as it was:\n"
      << after;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$")) << "the hand-over file is gone";
}

}  // namespace
