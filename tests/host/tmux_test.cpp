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

  void Start() {
    int st = 0;
    std::string out = Sh(Tmux_() + " new-session -d -x 80 -y 25 -s e2e \"cd '" + dir_ + "' && TERM=tmux-256color '" +
                             kBin + "/meridan'; echo launcher-ended-$?; sleep 30\"",
                         &st);
    ASSERT_EQ(st, 0) << out;
    Sh(Tmux_() + " set-option -g escape-time 0");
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
