// SPDX-License-Identifier: GPL-3.0-or-later
// One run as a person would do it: the demo program in a real tmux,
// keys typed through tmux, the screen read back from tmux.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"
#include "tests/support/tmux.h"

using testsupport::HaveTmux;

TEST(Tmux, DemoShowsGlyphsAndDecodesKeysTypedThroughTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const testsupport::ScratchDir scratch(testsupport::ScratchDir::kStayOutside);
  testsupport::TmuxSession tmux(scratch.path());
  ASSERT_TRUE(tmux.Start(std::string("LANG=C.UTF-8 ") + MRDN_DEMO, scratch.path()));
  ASSERT_TRUE(tmux.WaitFor("Terminal demo")) << tmux.Screen();
  std::string screen = tmux.Screen();
  for (const char* glyph : {"☺", "↑↓→←", "╔", "═", "░▒▓", "ß"})
    EXPECT_NE(screen.find(glyph), std::string::npos) << glyph << "\n" << screen;
  struct {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"C-Left", "key 7300"}, {"C-Right", "key 7400"}, {"F1", "key 3B00"},   {"F2", "key 3C00"},
      {"PageUp", "key 4900"}, {"NPage", "key 5100"},   {"Home", "key 4700"}, {"End", "key 4F00"},
      {"IC", "key 5200"},     {"DC", "key 5300"},      {"Up", "key 4800"},   {"BSpace", "key 0E08"},
      {"Enter", "key 1C0D"},  {"C-r", "key 1312"},     {"C-y", "key 1519"},  {"-l q", "key 1071"},
      {"-l é", "key 0082"},   {"Escape", "key 011B"},
  };
  for (auto c : cases) {
    tmux.Keys(c.keys);
    EXPECT_TRUE(tmux.WaitFor(c.shown, nullptr, 3000)) << c.keys << "\n" << tmux.Screen();
    // Something else in between, so the same word twice is seen as new.
    tmux.Keys("-l z");
    tmux.WaitFor("key 2C7A", nullptr, 3000);
  }
  // ESC twice ends the demo; the pane goes with it.
  tmux.Keys("Escape");
  tmux.Keys("Escape");
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = !tmux.Running();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
}

TEST(Tmux, TheManualViewerThroughTheLauncherAsAPersonUsesIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  std::string bin = MRDN_BIN_DIR;
  if (!termtest::LauncherAndViewerBuilt(bin)) GTEST_SKIP() << "the launcher or the manual viewer is not built";
  const testsupport::ScratchDir scratch(testsupport::ScratchDir::kStayOutside);
  const std::string& dir = scratch.path();
  ASSERT_TRUE(termtest::SetUpStation(bin, dir));
  testsupport::TmuxSession tmux(dir);
  ASSERT_TRUE(tmux.Start(
      "LANG=C.UTF-8 " + testsupport::ShellQuote(bin + "/meridan") + " start MRDN_E01; echo EXITED $?; sleep 10",
      dir));
  ASSERT_TRUE(tmux.WaitFor("ESC")) << tmux.Screen();
  // Into the first chapter of the first topic: the viewer's frame.
  std::string menu = tmux.Settled();
  tmux.Keys("Enter");
  std::string submenu = tmux.ChangedFrom(menu);
  tmux.Keys("Enter");
  std::string first = tmux.ChangedFrom(submenu);
  EXPECT_EQ(tmux.Row(1).substr(0, 3), "┌");
  EXPECT_NE(tmux.Row(24).find("↑"), std::string::npos) << first;
  // A page on and back again shows the same page.
  tmux.Keys("NPage");
  std::string second = tmux.ChangedFrom(first);
  EXPECT_NE(second, first);
  tmux.Keys("PPage");
  EXPECT_EQ(tmux.Becomes(first), first);
  // Line steps down and up again (the terminal's own scrolling) end where they began.
  tmux.Keys("Down Down Down Down Down Down");
  std::string stepped = tmux.ChangedFrom(first);
  EXPECT_NE(stepped, first);
  tmux.Keys("Up Up Up Up Up Up");
  EXPECT_EQ(tmux.Becomes(first), first);
  // Out again: the program ends with status 0 and gives the terminal back.
  for (int i = 0; i < 4 && !tmux.WaitFor("EXITED", nullptr, 300); ++i) tmux.Keys("Escape");
  EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
  EXPECT_EQ(tmux.Query("#{alternate_on}"), "0");
}
