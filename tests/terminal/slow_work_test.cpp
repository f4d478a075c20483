// SPDX-License-Identifier: GPL-3.0-or-later
// Text a program writes before long work is on the terminal while the work
// runs, not only when the next key is awaited.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"

using termtest::ProgramOnPty;

// A print command that takes its time (until the test lets it go, at most
// 20 s): while it runs the output window says it is printing.
TEST(SlowWork, APrintCommandThatTakesSecondsShowsTheProgressTextMeanwhile) {
  std::string bin = MRDN_BIN_DIR;
  if (!termtest::LauncherAndViewerBuilt(bin)) GTEST_SKIP() << "the launcher or the manual viewer is not built";
  const testsupport::ScratchDir scratch(testsupport::ScratchDir::kStayOutside);
  ASSERT_TRUE(termtest::SetUpStation(bin, scratch.path()));
  ProgramOnPty p({bin + "/meridan", "start", "MRDN_E01"}, scratch.path(), "xterm-256color",
                 {{"MERIDAN_LPT1",
                   "|cat >job.txt; n=0; while [ ! -e go ] && [ $n -lt 400 ]; do sleep 0.05; "
                   "n=$((n+1)); done"}});
  ASSERT_TRUE(p.WaitFor("Print u. manual")) << p.Screen().Text();
  p.Send("p");
  ASSERT_TRUE(p.WaitFor("To Printer LPT1"));
  p.Send("\x1b[B\r");
  ASSERT_TRUE(p.WaitFor("Printer LPT1 ready  ? (y/N)"));
  p.Send("y");
  EXPECT_TRUE(p.WaitFor("Busy with printing to  LPT1")) << p.Screen().Text();
  EXPECT_EQ(p.Screen().Text().find("ready  ?"), std::string::npos);
  std::ofstream(scratch / "go") << "";
  // Done: the window closes, the output menu is back, the job was printed.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  while (p.Screen().Text().find("Busy with printing") != std::string::npos && std::chrono::steady_clock::now() < end)
    p.ReadSome(20);
  EXPECT_EQ(p.Screen().Text().find("Busy with printing"), std::string::npos) << p.Screen().Text();
  EXPECT_NE(p.Screen().Text().find("To USERSMAN.TXT"), std::string::npos) << p.Screen().Text();
  EXPECT_EQ(testsupport::ReadFile(scratch / "job.txt").substr(0, 51),
            "  User's manual of the programme:       MERIDAN.EXE");
  EXPECT_TRUE(p.Running());
}
