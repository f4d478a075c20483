// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse reports that reach a program (another program left the terminal's
// mouse reporting on) change nothing: the programs are keyboard only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"

using termtest::ProgramOnPty;

namespace {

// A press and a release at a 1-based column and row, in the old form, the
// SGR form and the urxvt form.
std::string Clicks(int col, int row) {
  std::string x10 = "\x1b[M";
  std::string at = std::string(1, char(32 + col)) + char(32 + row);
  std::string c = std::to_string(col), r = std::to_string(row);
  return x10 + ' ' + at + x10 + '#' + at + "\x1b[<0;" + c + ";" + r + "M\x1b[<0;" + c + ";" + r + "m" + "\x1b[32;" +
         c + ";" + r + "M\x1b[35;" + c + ";" + r + "M";
}

// Waits until the screen is exactly the text given.
bool Becomes(ProgramOnPty& p, const std::string& text, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (p.Screen().Text() != text && std::chrono::steady_clock::now() < end) p.ReadSome(20);
  return p.Screen().Text() == text;
}

class MouseOnTerminal : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(MouseOnTerminal, ClicksChangeNothingAndTheProgramGoesOn) {
  std::string bin = MRDN_BIN_DIR;
  if (!termtest::LauncherAndViewerBuilt(bin)) GTEST_SKIP() << "the launcher or the manual viewer is not built";
  const testsupport::ScratchDir scratch(testsupport::ScratchDir::kStayOutside);
  ASSERT_TRUE(termtest::SetUpStation(bin, scratch.path()));
  ProgramOnPty p({bin + "/meridan", "start", "MRDN_E01"}, scratch.path(), GetParam(), {{"MERIDAN_LPT1", ""}});
  // Another program left the terminal reporting clicks and motion.
  p.FeedScreen("\x1b[?1003h\x1b[?1006h");
  ASSERT_NE(p.Screen().MouseMode(), 0);
  ASSERT_TRUE(p.WaitFor("Print u. manual")) << p.Screen().Text();
  EXPECT_EQ(p.Screen().MouseMode(), 0) << "the program leaves mouse reporting on";

  // In the topic menu: on General info, Print u. manual, and where Make
  // connection's sub-menu would be. Down and Up after them come back to the
  // same screen only if the clicks did nothing.
  const std::string menu = p.Screen().Text();
  p.Send(Clicks(39, 6) + Clicks(48, 12) + Clicks(65, 7) + Clicks(51, 13));
  p.Send("\x1b[B");
  p.ReadSome(2000);
  p.Send("\x1b[A");
  EXPECT_TRUE(Becomes(p, menu)) << p.Screen().Text();

  // The output question: a click is no answer; the "y" after it is.
  p.Send("p");
  ASSERT_TRUE(p.WaitFor("To Printer LPT1"));
  p.Send("\x1b[B\r");
  ASSERT_TRUE(p.WaitFor("Printer LPT1 ready  ? (y/N)")) << p.Screen().Text();
  p.Send(Clicks(10, 22) + Clicks(51, 22) + "y");
  ASSERT_TRUE(p.WaitFor("Error report")) << p.Screen().Text();

  // The error report: a click on the S of (S)top neither stops nor retries.
  const std::string report = p.Screen().Text();
  p.Send(Clicks(51, 12) + Clicks(50, 12) + Clicks(52, 13));
  p.Settle(300);
  EXPECT_TRUE(p.Running());
  EXPECT_EQ(p.Screen().Text(), report);
  p.Send("s");
  int st = p.Finish();
  ASSERT_NE(st, -1) << "the program did not end on S";
  EXPECT_TRUE(WIFEXITED(st));
}

INSTANTIATE_TEST_SUITE_P(Terminals, MouseOnTerminal,
                         ::testing::Values("xterm", "xterm-256color", "tmux-256color", "screen", "linux"),
                         [](const auto& param) {
                           std::string n = param.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });
