// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher as a person uses it: in a real terminal (tmux), with the
// options started from its menus on top of its screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::Shell;
using testsupport::TmuxSession;

const std::string kBin = MRDN_BIN_DIR;

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(termtest::SetUpStation(kBin, dir_));
  }

  // args: what follows the launcher's name on its command line; env:
  // variables put before it. The shell stays after the launcher so that its
  // exit status can be read.
  void Start(const std::string& args = "", const std::string& env = "") {
    std::string error;
    ASSERT_TRUE(tmux_.Start("TERM=tmux-256color " + env + " " + testsupport::ShellQuote(kBin + "/meridan") + " " +
                                args + "; echo launcher-ended-$?; sleep 30",
                            dir_, &error))
        << error;
  }
  // The process id of the only child of pid ("" when there is none).
  static std::string ChildOf(const std::string& pid) {
    std::string child;
    Shell("pgrep -P " + pid, &child);
    while (!child.empty() && child.back() == '\n') child.pop_back();
    return child.find('\n') == std::string::npos ? child : "";
  }
  // The launcher in the pane, and the option it runs.
  std::string Launcher() { return ChildOf(tmux_.Query("#{pane_pid}")); }
  void Keys(const std::string& keys) { tmux_.Keys(keys); }
  bool WaitFor(const TmuxSession::Want& want, std::string* last = nullptr) { return tmux_.WaitUntil(want, last); }
  static TmuxSession::Want Shows(const std::string& text) { return TmuxSession::Shows(text); }

  testsupport::ScratchDir scratch_{testsupport::ScratchDir::kStayOutside};
  const std::string& dir_ = scratch_.path();
  TmuxSession tmux_{dir_};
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
  ASSERT_TRUE(WaitFor(
      [](const std::string& p) {
        return p.find("Backup") != std::string::npos && p.find("Edit Prefix data") == std::string::npos;
      },
      &pane))
      << pane;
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
  ASSERT_TRUE(WaitFor(
      [](const std::string& p) {
        return p.find("About MERIDAN") != std::string::npos && p.find("General info") == std::string::npos;
      },
      &pane))
      << pane;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$"));

  // ESC back to the bar, End leaves.
  Keys("Escape");
  ASSERT_TRUE(WaitFor([](const std::string& p) { return p.find("About MERIDAN") == std::string::npos; }, &pane))
      << pane;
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
    Shell("kill -" + std::string(signal) + " " + option);
    ASSERT_TRUE(WaitFor(Shows("MRDN_E02 ended ("), &pane)) << pane;
    EXPECT_EQ(pane.find("Edit Prefix data"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Backup"), std::string::npos) << "the host's pull-down\n" << pane;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/$"));
    Keys("Escape");
    ASSERT_TRUE(WaitFor([](const std::string& p) { return p.find("Backup") == std::string::npos; }, &pane)) << pane;
    Keys("End");
    ASSERT_TRUE(WaitFor(Shows("launcher-ended-0"), &pane)) << pane;
    tmux_.End();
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
    Shell("kill -TERM " + launcher);
    ASSERT_TRUE(WaitFor(Shows("launcher-ended-143"), &pane)) << pane;
    // Neither the launcher nor the option is left.
    ASSERT_TRUE(WaitFor([&](const std::string&) { return Launcher().empty(); }));
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) ADD_FAILURE() << "left: " << entry.path();
    tmux_.End();
  }
}
