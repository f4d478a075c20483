// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/progress.h"

#include <cerrno>

#include "fixture.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/headless.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/create_searchfile.h"

using namespace prefixedit;
using namespace prefixedit_test;
using namespace prefixdb;

namespace {

class Figures : public InDirectory {};

// Clearing writes 677 heads, so one per cent is 6.77 of them. The injected fault lets 338 writes
// pass and stops the next, which gives a look at the figure halfway: 338 / 6.77 is 49.9, cut to
// 49.
TEST_F(Figures, ClearShowsItsFiguresOnTheRowOfItsFigure) {
  OpenSearchFile();
  int worst = 0;
  dos::InjectFault(dos::Op::Write, EIO, 338, 1, "meridan.pri");  // while writing head 339
  platform::ArmErrorHandler([&](int, int) {
    EXPECT_EQ(platform::TextAt(16, 49, 4), "  49");  // int(338 / 6.77)
    ++worst;
    // Retry, so that clearing goes on to its end and the figure reaches 100.
    return true;
  });
  FigureProgress clearing{16};
  ClearSearchFile(&clearing);
  // Exactly one call: the handler ran, so its check was made, and the retry did not fail again.
  EXPECT_EQ(worst, 1);
  EXPECT_EQ(platform::TextAt(16, 49, 4), " 100");
  const std::string page = platform::ScreenText();
  ClearSearchFile();  // without a figure: nothing shown
  EXPECT_EQ(platform::ScreenText(), page);
  CloseSearchFile();
  // 677 heads of 14 bytes; clearing a second time overwrites them and does not lengthen the file.
  EXPECT_EQ(std::filesystem::file_size("meridan.pri"), 9478u);
}

TEST_F(Figures, LoadAndRewriteEndOnAHundredOnTheirRows) {
  WritePrefixFile({"PA", "ON", "DL", "F", "G"});
  OpenPrefixFile();
  MarkTable mark(6, 0);
  mark[2] = mark[3] = 1;
  PrefixTable table;
  // Each figure carries its own screen row, so loading and saving do not overwrite each other.
  FigureProgress loading{17}, saving{18};
  // The record count is passed in here, so it must match the file: five records, with mark entries
  // 1 to 5.
  LoadPrefixTable(5, mark, table, loading);
  EXPECT_EQ(platform::TextAt(17, 49, 4), " 100");
  RewritePrefixFile(5, mark, 2, saving);
  EXPECT_EQ(platform::TextAt(18, 49, 4), " 100");
}

TEST_F(Figures, RewriteFiguresAreWorkedOutOverTheKeptRecords) {
  // 3 of 300 marked: step 2.97; the figure after record w is int(w / 2.97).
  std::vector<std::string> prefixes(300, "PA");
  WritePrefixFile(prefixes);
  OpenPrefixFile();
  MarkTable mark(301, 0);
  mark[1] = mark[100] = mark[300] = 1;
  PrefixTable table;
  FigureProgress loading{17}, saving{18};
  LoadPrefixTable(300, mark, table, loading);
  EXPECT_EQ(table.size(), 297u);
  // Stop the rewrite after the 150th written record to see its figure.
  // (The rewrite goes to a scratch file beside "meridan.prf".)
  dos::InjectFault(dos::Op::Write, EIO, 150, 1, "meridan.");
  // Set only inside the handler; without it the test would pass even if the fault never struck.
  bool seen = false;
  platform::ArmErrorHandler([&](int, int) {
    EXPECT_EQ(platform::TextAt(18, 49, 4), "  50");  // int(150 / 2.97)
    seen = true;
    return true;
  });
  RewritePrefixFile(300, mark, 3, saving);
  EXPECT_TRUE(seen);
  EXPECT_EQ(std::filesystem::file_size("meridan.prf"), 297u * 46u);
}

// With no records the command must stop before it touches the search file; the twelve bytes of
// text would not survive clearing.
TEST_F(Figures, CreateSearchFileOnAnEmptyPrefixFileShowsNothingAndKeepsTheIndex) {
  WriteFile("meridan.prf", "");
  WriteFile("meridan.pri", "an old index");
  const std::string page = platform::ScreenText();
  // No keys are supplied, so the command has to finish without asking anything.
  platform::HeadlessFrontEnd fe;
  platform::RunHeadless(
      [] {
        CreateSearchFileCommand();
        return 0;
      },
      fe);
  EXPECT_EQ(platform::ScreenText(), page);
  EXPECT_EQ(ReadFile("meridan.pri"), "an old index");
  EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
  EXPECT_FALSE(dos::IsOpen(kSearchFileNumber));
}

}  // namespace
