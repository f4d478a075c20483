// SPDX-License-Identifier: GPL-3.0-or-later
// The package as a user meets it: the launcher in a real terminal emulator
// (tmux), a pull-down opened, an option started from it and left again, and
// the launcher left. Skipped when tmux is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"
#include "tests/support/tmux.h"

namespace {

const std::string kBin = MRDN_BIN_DIR;

class TerminalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(termtest::SetUpStation(kBin, dir_));
  }
  testsupport::ScratchDir scratch_{testsupport::ScratchDir::kStayOutside};
  const std::string& dir_ = scratch_.path();
};

TEST_F(TerminalSession, LauncherStartsThePrefixEditorAndBothAreLeftWithEsc) {
  testsupport::TmuxSession tmux(dir_);
  // The shell stays after the launcher so that its exit status and the
  // restored terminal can be read.
  std::string error;
  ASSERT_TRUE(tmux.Start(
      "TERM=xterm-256color " + testsupport::ShellQuote(kBin + "/meridan") + "; echo meridan-ended-with-$?; sleep 60",
      dir_, &error))
      << error;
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
  EXPECT_EQ(after.find("radio amateur logbook"), std::string::npos) << "the terminal is given back as it was:\n"
                                                                    << after;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$")) << "the hand-over file is gone";
}

}  // namespace
