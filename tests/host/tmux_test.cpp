// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher as a person uses it: in a real terminal (tmux), with the
// options started from its menus on top of its screen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace {

const std::string kBin = MRDN_BIN_DIR;

std::string Sh(const std::string& command, int* status = nullptr) {
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    Sh("command -v tmux", &st);
    if (st != 0) GTEST_SKIP() << "tmux is not installed";
    // The server's socket lives in the scratch folder and goes with it.
    socket_ = dir_ + "/tmux.socket";
    std::string out = Sh("cd '" + dir_ + "' && '" + kBin + "/meridan' setup --call PA3XYZ --locator JO22FD", &st);
    ASSERT_EQ(st, 0) << out;
  }
  void TearDown() override {
    if (!socket_.empty()) Sh(Tmux_() + " kill-server");
  }
  std::string Tmux_() const { return "tmux -S '" + socket_ + "' -f /dev/null"; }

  // args: what follows the launcher's name on its command line; env:
  // variables put before it.
  void Start(const std::string& args = "", const std::string& env = "") {
    int st = 0;
    std::string out = Sh(Tmux_() + " new-session -d -x 80 -y 25 -s e2e \"cd '" + dir_ + "' && TERM=tmux-256color " +
                             env + " '" + kBin + "/meridan' " + args + "; echo launcher-ended-\\$?; sleep 30\"",
                         &st);
    ASSERT_EQ(st, 0) << out;
    Sh(Tmux_() + " set-option -g escape-time 0");
  }
  // The process id of the only child of pid ("" when there is none).
  std::string ChildOf(const std::string& pid) {
    std::string child = Sh("pgrep -P " + pid);
    while (!child.empty() && child.back() == '\n') child.pop_back();
    return child.find('\n') == std::string::npos ? child : "";
  }
  // The launcher in the pane, and the option it runs.
  std::string Launcher() {
    std::string shell = Sh(Tmux_() + " display-message -p -t e2e '#{pane_pid}'");
    while (!shell.empty() && shell.back() == '\n') shell.pop_back();
    return ChildOf(shell);
  }
  std::string Pane() { return Sh(Tmux_() + " capture-pane -p -t e2e"); }
  void Keys(const std::string& keys) { Sh(Tmux_() + " send-keys -t e2e " + keys); }
  // Waits (generously: this is no timing test) until the pane shows what
  // the predicate wants.
  bool WaitFor(const std::function<bool(const std::string&)>& want, std::string* last = nullptr) {
    std::string pane;
    for (int i = 0; i < 200; ++i) {
      pane = Pane();
      if (want(pane)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (last) *last = pane;
    return want(pane);
  }
  static std::function<bool(const std::string&)> Shows(const std::string& text) {
    return [text](const std::string& pane) { return pane.find(text) != std::string::npos; };
  }

  testsupport::ScratchDir scratch_{testsupport::ScratchDir::kStayOutside};
  const std::string& dir_ = scratch_.path();
  std::string socket_;
};

}  // namespace

TEST_F(Tmux, OptionsRunFromTheHostMenusOnTopOfTheHostScreen) {
  Start();
  std::string pane;
  ASSERT_TRUE(WaitFor(Shows("radio amateur logbook"), &pane)) << pane;
  EXPECT_NE(pane.find("PA3XYZ  JO22FD"), std::string::npos) << pane;
  for (const char* title : {"Logbook", "Files", "Settings", "Calculate", "Various", "Info", "End"})
    EXPECT_NE(pane.find(title), std::string::npos) << title;

  // Files / Prefix list: the prefix-list editor runs in this terminal.
  Keys("f");
  ASSERT_TRUE(WaitFor(Shows("Prefix list"), &pane)) << pane;
  Keys("p");
  // While the editor runs it shows its menu over the host's pull-down; ESC
  // leaves it. Either way the host's pull-down comes back, "$" taken.
  bool sawEditor = WaitFor(Shows("Edit Prefix data"), &pane);
  if (sawEditor) {
    EXPECT_NE(pane.find("radio amateur logbook"), std::string::npos) << "host screen underneath\n" << pane;
    Keys("Escape");
  }
  ASSERT_TRUE(WaitFor([](const std::string& p) {
    return p.find("Backup") != std::string::npos && p.find("Edit Prefix data") == std::string::npos;
  }, &pane)) << pane;
  EXPECT_NE(pane.find("PA3XYZ  JO22FD"), std::string::npos) << "host screen back\n" << pane;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$"));
  EXPECT_EQ(pane.find("ended ("), std::string::npos) << pane;

  // Info / Users manual: the manual viewer, the same way. (A key right
  // behind ESC would read as Alt+key, so wait for the pull-down to close.)
  Keys("Escape");
  ASSERT_TRUE(WaitFor([](const std::string& p) { return p.find("Backup") == std::string::npos; }, &pane)) << pane;
  Keys("i");
  ASSERT_TRUE(WaitFor(Shows("Users manual"), &pane)) << pane;
  Keys("u");
  if (WaitFor(Shows("General info"), &pane)) Keys("Escape");
  ASSERT_TRUE(WaitFor([](const std::string& p) {
    return p.find("About MERIDAN") != std::string::npos && p.find("General info") == std::string::npos;
  }, &pane)) << pane;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$"));

  // ESC back to the bar, End leaves.
  Keys("Escape");
  ASSERT_TRUE(WaitFor([](const std::string& p) { return p.find("About MERIDAN") == std::string::npos; }, &pane)) << pane;
  Keys("End");
  ASSERT_TRUE(WaitFor(Shows("launcher-ended-0"), &pane)) << pane;
}

// Issue 17: an option ended by a signal never closed its windows; the
// launcher's screen comes back as it was, without them.
TEST_F(Tmux, AKilledOptionLeavesNothingOfItsScreenUnderTheMenus) {
  for (const char* signal : {"TERM", "KILL"}) {
    SCOPED_TRACE(signal);
    Start();
    std::string pane;
    ASSERT_TRUE(WaitFor(Shows("radio amateur logbook"), &pane)) << pane;
    Keys("f");
    ASSERT_TRUE(WaitFor(Shows("Prefix list"), &pane)) << pane;
    Keys("p");
    ASSERT_TRUE(WaitFor(Shows("Edit Prefix data"), &pane)) << pane;
    const std::string launcher = Launcher();
    ASSERT_FALSE(launcher.empty());
    std::string option;
    for (int i = 0; i < 100 && option.empty(); ++i) option = ChildOf(launcher);
    ASSERT_FALSE(option.empty());
    Sh("kill -" + std::string(signal) + " " + option);
    ASSERT_TRUE(WaitFor(Shows("MRDN_E02 ended ("), &pane)) << pane;
    EXPECT_EQ(pane.find("Edit Prefix data"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Backup"), std::string::npos) << "the host's pull-down\n" << pane;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/$"));
    Keys("Escape");
    ASSERT_TRUE(WaitFor([](const std::string& p) { return p.find("Backup") == std::string::npos; }, &pane)) << pane;
    Keys("End");
    ASSERT_TRUE(WaitFor(Shows("launcher-ended-0"), &pane)) << pane;
    Sh(Tmux_() + " kill-session -t e2e");
  }
}

// Issue 17: a launcher ended by SIGTERM while an option runs passes the
// signal on and leaves no scratch file in $TMPDIR.
TEST_F(Tmux, ALauncherEndedBySigtermLeavesNoScratchFiles) {
  const std::string tmp = dir_ + "/tmp";
  std::filesystem::create_directory(tmp);
  const struct {
    const char* args;
    const char* keys;
  } cases[] = {{"start MRDN_E02", ""}, {"", "f p"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("meridan ") + c.args);
    Start(c.args, "TMPDIR='" + tmp + "'");
    std::string pane;
    if (*c.keys) {
      ASSERT_TRUE(WaitFor(Shows("radio amateur logbook"), &pane)) << pane;
      Keys("f");
      ASSERT_TRUE(WaitFor(Shows("Prefix list"), &pane)) << pane;
      Keys("p");
    }
    ASSERT_TRUE(WaitFor(Shows("Edit Prefix data"), &pane)) << pane;
    const std::string launcher = Launcher();
    ASSERT_FALSE(launcher.empty());
    EXPECT_FALSE(std::filesystem::is_empty(tmp)) << "the screen image lies in $TMPDIR while the option runs";
    Sh("kill -TERM " + launcher);
    ASSERT_TRUE(WaitFor(Shows("launcher-ended-143"), &pane)) << pane;
    // Neither the launcher nor the option is left.
    ASSERT_TRUE(WaitFor([&](const std::string&) { return Launcher().empty(); }));
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) ADD_FAILURE() << "left: " << entry.path();
    Sh(Tmux_() + " kill-session -t e2e");
  }
}
