// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/actions.h"
#include "prefixedit/delete_marked.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_buffer.h"
#include "tests/prefixedit/batch_fixture.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

using namespace batch_test;
using platform::key::Char;
using prefixdb::MarkTable;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class Delete : public Batch {
 protected:
  void SetUp() override {
    Batch::SetUp();
    ::setenv("MERIDAN_FREEMEM", "100000000", 1);
  }
  void TearDown() override {
    ::unsetenv("MERIDAN_FREEMEM");
    Batch::TearDown();
  }
  // The state the list leaves the run in: background and list windows
  // open, the prefix file open and counted.
  int RunDelete(MarkTable& mark, platform::HeadlessFrontEnd& fe) {
    toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
    toolkit::OpenWindow(3, 2, 21, 78, 0x1F, 1, 0);
    prefixdb::OpenPrefixFile();
    prefixedit::CountPrefixRecords();
    return platform::RunHeadless(
        [&] {
          prefixedit::DeleteMarked(mark);
          return 0;
        },
        fe);
  }
  static MarkTable Marks(size_t count, std::vector<size_t> marked) {
    MarkTable mark(count + 1, 0);
    for (size_t n : marked) mark[n] = 1;
    return mark;
  }
  void ExpectBackAtMenu() {
    EXPECT_EQ(toolkit::WindowCount(), 0);
    EXPECT_FALSE(dos::IsOpen(1));
    EXPECT_FALSE(dos::IsOpen(5));
    EXPECT_EQ(platform::TextAt(25, 1, 20), " ESC-Previous Menu  ");
  }
};

TEST_F(Delete, NoMarksReturnsWithoutAQuestion) {
  const auto in = Mixed(5);
  WriteFile("meridan.prf", Join(in));
  WriteFile("meridan.pri", "old index");
  MarkTable mark = Marks(5, {});
  platform::HeadlessFrontEnd fe;  // no keys: a question would end the run with -1
  EXPECT_EQ(RunDelete(mark, fe), 0);
  EXPECT_EQ(ReadRecords(), in);
  EXPECT_EQ(ReadFile("meridan.pri"), "old index");
  EXPECT_TRUE(mark.empty());
  ExpectBackAtMenu();
}

TEST_F(Delete, AnyAnswerButYesKeepsEveryRecord) {
  const auto in = Mixed(5);
  for (uint16_t answer : {Char('n'), Char('N'), platform::key::Enter, platform::key::Esc, Char('1')}) {
    WriteFile("meridan.prf", Join(in));
    WriteFile("meridan.pri", "old index");
    MarkTable mark = Marks(5, {1, 3});
    platform::HeadlessFrontEnd fe;
    fe.Add(std::function<void()>([] {
      EXPECT_EQ(platform::TextAt(21, 23, 28), "Delete marked records? (y/N)");
      EXPECT_EQ(platform::AttrAt(21, 23), 0x1F);
      EXPECT_EQ(platform::TextAt(25, 2, 5), "Y, y ");
    }));
    fe.Add(answer);
    EXPECT_EQ(RunDelete(mark, fe), 0);
    EXPECT_EQ(ReadRecords(), in);
    EXPECT_EQ(ReadFile("meridan.pri"), "old index");
    EXPECT_TRUE(mark.empty());
    ExpectBackAtMenu();
  }
}

// Records 2 and 3 of 5 go; the others keep their bytes and order, and the
// search file finds the former record 4 under number 2.
TEST_F(Delete, MarkedRecordsGoAndTheSearchFileFollows) {
  const std::vector<std::string> in = {Rec("PA", "Netherlands"), Rec("ON", "Belgium"), Rec("DL", "Germany"),
                                       Rec("F", "France", "EU-14", "27", " 90", "  400", "JN18"),
                                       Rec("G", "England")};
  WriteFile("meridan.prf", Join(in));
  MarkTable mark = Marks(5, {2, 3});
  platform::HeadlessFrontEnd fe;
  fe.Add(Char('y'));
  fe.Add(std::function<void()>([] {
    EXPECT_NE(platform::RowBytes(15).find(" Delete records "), std::string::npos);
    const char* lines[] = {"Clearing searchfile   :  100 %", "Loading prefixfile    :  100 %",
                           "Saving prefixfile     :  100 %", "Creating searchfile   :  100 %"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(platform::TextAt(16 + i, 25, 30), lines[i]);
    EXPECT_EQ(platform::AttrAt(16, 25), 0x1F);
    EXPECT_EQ(platform::AttrAt(19, 50), 0x17);
    EXPECT_NE(platform::RowBytes(20).find(" Press any key... "), std::string::npos);
    EXPECT_EQ(platform::RowBytes(25), std::string(80, ' '));
    EXPECT_EQ(toolkit::WindowCount(), 3);
  }));
  fe.Add(Char(' '));
  EXPECT_EQ(RunDelete(mark, fe), 0);
  ExpectBackAtMenu();
  const std::vector<std::string> kept = {in[0], in[3], in[4]};
  EXPECT_EQ(ReadFile("meridan.prf"), Join(kept));
  EXPECT_FALSE(Exists("meridan.$$$"));
  ExpectIndexes(kept);

  prefixdb::OpenPrefixFile();
  prefixedit::CountPrefixRecords();
  prefixdb::OpenSearchFile();
  prefixedit::Editor().MatchCount = 0;
  prefixedit::FindPrefix("F");
  ASSERT_EQ(prefixedit::Editor().MatchCount, 1);
  EXPECT_EQ(prefixedit::Editor().MatchList[1], 2);
}

// A scratch file left behind by a deletion that was stopped holds more
// records than this run keeps: it is emptied first, never written over.
TEST_F(Delete, LeftoverScratchFileIsEmptiedFirst) {
  const auto in = Mixed(6);
  WriteFile("meridan.prf", Join(in));
  WriteFile("meridan.$$$", std::string(46 * 50, 'Z'));
  MarkTable mark = Marks(6, {1, 6});
  platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
  EXPECT_EQ(RunDelete(mark, fe), 0);
  const std::vector<std::string> kept(in.begin() + 1, in.end() - 1);
  EXPECT_EQ(ReadFile("meridan.prf"), Join(kept));
  EXPECT_FALSE(Exists("meridan.$$$"));
  ExpectIndexes(kept);
}

TEST_F(Delete, EveryRecordMarkedLeavesEmptyFiles) {
  WriteFile("meridan.prf", Join(Mixed(4)));
  WriteFile("meridan.pri", std::string(14 * 700, 'J'));
  MarkTable mark = Marks(4, {1, 2, 3, 4});
  platform::HeadlessFrontEnd fe;
  fe.Add(Char('Y'));
  fe.Add(std::function<void()>([] {
    EXPECT_EQ(platform::TextAt(18, 49, 4), " 100");
    EXPECT_EQ(platform::TextAt(19, 49, 4), " 100");
  }));
  fe.Add(Char(' '));
  EXPECT_EQ(RunDelete(mark, fe), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), "");
  std::string empty;
  for (int i = 0; i < 677; ++i) empty += std::string("N     ") + std::string(8, '\0');
  EXPECT_EQ(ReadFile("meridan.pri"), empty);
}

// 3 of 300 marked: the saving figure is worked out over the 297 kept
// records (step 2.97) and climbs to about 100 before " 100" stands there.
TEST_F(Delete, ProgressFiguresOverTheKeptRecords) {
  WriteFile("meridan.prf", Join(Mixed(300)));
  MarkTable mark = Marks(300, {1, 150, 300});
  ProgressFrontEnd fe({16, 17, 18, 19});
  fe.Add(Char('y'));
  fe.Add(Char(' '));
  EXPECT_EQ(RunDelete(mark, fe), 0);
  const auto& saving = fe.Seen(18);
  ASSERT_GE(saving.size(), 3u);
  EXPECT_EQ(saving.front(), "   0");
  EXPECT_EQ(saving[1], "   1");
  EXPECT_GE(std::stoi(saving[saving.size() - 2]), 99);
  EXPECT_EQ(saving.back(), " 100");
  EXPECT_TRUE(std::is_sorted(saving.begin(), saving.end()));
  EXPECT_EQ(fe.Seen(17).back(), " 100");
  EXPECT_EQ(fe.Seen(16).back(), " 100");
  // 297 kept records: the creating figure is also over 297.
  EXPECT_EQ(fe.Seen(19).back(), " 100");
  EXPECT_EQ(ReadRecords().size(), 297u);
}

// Which records go, around the runs the deletion reads: the first, the
// last, all but one, runs of marks across a run's edge. The new prefix file
// holds the others byte for byte, and the search file is byte for byte the
// one a rebuild over the new file writes.
TEST_F(Delete, StreamedKeepsEveryOtherRecordAndTheIndexIsTheRebuilt) {
  const int n = 300;
  const auto in = Mixed(n, 7);
  std::vector<size_t> allButFirst, allButLast, allButMiddle, acrossRuns;
  for (size_t i = 1; i <= size_t(n); ++i) {
    if (i != 1) allButFirst.push_back(i);
    if (i != size_t(n)) allButLast.push_back(i);
    if (i != 150) allButMiddle.push_back(i);
    if ((i >= 7 && i <= 10) || (i >= 16 && i <= 40) || i % 8 == 0) acrossRuns.push_back(i);
  }
  const struct {
    const char* what;
    std::vector<size_t> marked;
  } cases[] = {
      {"the first", {1}},
      {"the last", {size_t(n)}},
      {"first and last", {1, size_t(n)}},
      {"all but the first", allButFirst},
      {"all but the last", allButLast},
      {"all but one in the middle", allButMiddle},
      {"runs across the edges of a read", acrossRuns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("meridan.prf", Join(in));
    std::remove("meridan.pri");
    MarkTable mark = Marks(size_t(n), c.marked);
    platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
    EXPECT_EQ(RunDelete(mark, fe), 0);
    std::vector<std::string> kept;
    for (size_t i = 1; i <= size_t(n); ++i)
      if (std::find(c.marked.begin(), c.marked.end(), i) == c.marked.end()) kept.push_back(in[i - 1]);
    EXPECT_EQ(ReadFile("meridan.prf"), Join(kept));
    ExpectIndexes(kept);
    // The record buffer holds the last record, as after a rebuild.
    EXPECT_EQ(prefixedit::Editor().CurrentRecord, int32_t(kept.size()));
    EXPECT_EQ(prefixedit::Editor().Record.Prefix + prefixedit::Editor().Record.Country, kept.back().substr(0, 25));
    const std::string index = ReadFile("meridan.pri");
    prefixdb::OpenPrefixFile();
    prefixedit::CountPrefixRecords();
    prefixdb::OpenSearchFile();
    prefixdb::RebuildSearchFile(prefixedit::Editor().RecordCount);
    prefixdb::CloseSearchFile();
    prefixdb::ClosePrefixFile();
    EXPECT_TRUE(ReadFile("meridan.pri") == index) << "the index differs from a rebuild";
    EXPECT_FALSE(Exists("meridan.$$$"));
  }
}

// A partial last record that counts as a record is kept as its bytes and
// blanks; one that does not count is not a record and goes.
TEST_F(Delete, PartialLastRecord) {
  const auto in = Mixed(20, 3);
  const std::string tailRecord = Rec("PA", "Netherlands", "EU-14", "27", "1", "2", "JO32");
  for (size_t tail : {size_t(10), size_t(30)}) {
    SCOPED_TRACE(tail);
    WriteFile("meridan.prf", Join(in) + tailRecord.substr(0, tail));
    const size_t count = tail < 23 ? 20 : 21;
    MarkTable mark = Marks(count, {2, 19});
    platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
    EXPECT_EQ(RunDelete(mark, fe), 0);
    std::vector<std::string> kept;
    for (size_t i = 1; i <= 20; ++i)
      if (i != 2 && i != 19) kept.push_back(in[i - 1]);
    if (count == 21) kept.push_back(tailRecord.substr(0, tail) + std::string(46 - tail, ' '));
    EXPECT_EQ(ReadFile("meridan.prf"), Join(kept));
    ExpectIndexes(kept);
  }
}

// Record numbers past the range of a 16-bit index: the marks around 32767
// hit exactly the records they belong to.
TEST_F(Delete, MoreRecordsThanASixteenBitIndexHolds) {
  const int n = 40000;
  std::vector<std::string> in;
  for (int i = 1; i <= n; ++i) in.push_back(Rec("R" + std::to_string(i % 1000), std::to_string(i)));
  WriteFile("meridan.prf", Join(in));
  const std::vector<size_t> marked = {1, 32767, 32768, 32769, 40000};
  MarkTable mark = Marks(n, marked);
  platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
  EXPECT_EQ(RunDelete(mark, fe), 0);
  std::vector<std::string> kept;
  for (size_t i = 1; i <= size_t(n); ++i)
    if (std::find(marked.begin(), marked.end(), i) == marked.end()) kept.push_back(in[i - 1]);
  EXPECT_EQ(ReadRecords(), kept);
}

// The memory check: free memory less 46 bytes a record must leave 100000.
TEST_F(Delete, MemoryCheck) {
  ::setenv("MERIDAN_FREEMEM", "146000", 1);
  EXPECT_TRUE(prefixedit::DeletionMayStart(1000));

  ::setenv("MERIDAN_FREEMEM", "145999", 1);
  platform::HeadlessFrontEnd fe;
  fe.Add(std::function<void()>([] {
    EXPECT_EQ(platform::TextAt(21, 18, 27), "No memory to delete records");
    EXPECT_EQ(platform::AttrAt(21, 18), 0x4F);
    EXPECT_NE(platform::RowBytes(22).find(" Press any key... "), std::string::npos);
    EXPECT_EQ(platform::RowBytes(25), std::string(80, ' '));
    EXPECT_EQ(toolkit::WindowCount(), 1);
  }));
  fe.Add(Char(' '));
  bool mayStart = true;
  EXPECT_EQ(platform::RunHeadless(
                [&] {
                  mayStart = prefixedit::DeletionMayStart(1000);
                  return 0;
                },
                fe),
            0);
  EXPECT_FALSE(mayStart);
  EXPECT_EQ(toolkit::WindowCount(), 0);
  EXPECT_EQ(fe.Remaining(), 0u);
}

}  // namespace

namespace {

// The whole of "Delete records" from the main menu's action: marks set in
// the list belong to their records, survive scrolling, and the confirmed
// run removes exactly them.
class DeleteFromList : public Batch {
 protected:
  void SetUp() override {
    Batch::SetUp();
    ::setenv("MERIDAN_FREEMEM", "100000000", 1);
  }
  void TearDown() override {
    ::unsetenv("MERIDAN_FREEMEM");
    Batch::TearDown();
  }
};

// The screen row (4..23) showing the record with this prefix, or 0.
int RowOf(const std::string& prefix) {
  for (int row = 4; row <= 23; ++row)
    if (platform::RowBytes(row).find(" " + prefix + " ") != std::string::npos) return row;
  return 0;
}

TEST_F(DeleteFromList, MarksBelongToRecordsAcrossScrolling) {
  std::vector<std::string> in;
  for (int i = 1; i <= 60; ++i) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "P%02d", i);
    in.push_back(Rec(prefix, std::string("Country ") + prefix));
  }
  WriteFile("meridan.prf", Join(in));
  using platform::key::Down;
  using platform::key::PgDn;
  using platform::key::PgUp;
  const auto star = [](const std::string& prefix) {
    const int row = RowOf(prefix);
    return row != 0 && platform::TextAt(row, 70, 1) == "*";
  };
  platform::HeadlessFrontEnd fe;
  fe.Add(Down);
  fe.Add(Char('+'));  // record 2
  fe.Add(Down);
  fe.Add(Char('+'));  // record 3
  fe.Add(Down);
  fe.Add(Down);
  fe.Add(Char('+'));  // record 5, then taken back
  fe.Add(std::function<void()>([&] {
    EXPECT_TRUE(star("P02"));
    EXPECT_TRUE(star("P03"));
    EXPECT_TRUE(star("P05"));
    EXPECT_FALSE(star("P04"));
  }));
  fe.Add(Char('-'));
  fe.Add(std::function<void()>([&] { EXPECT_FALSE(star("P05")); }));
  fe.Add(PgDn);
  fe.Add(PgDn);
  fe.Add(std::function<void()>([&] {
    EXPECT_EQ(RowOf("P02"), 0) << "scrolled out of view";
    for (int row = 4; row <= 23; ++row) EXPECT_NE(platform::TextAt(row, 70, 1), "*") << row;
  }));
  fe.Add(PgUp);
  fe.Add(PgUp);
  for (int i = 0; i < 25; ++i) fe.Add(platform::key::Up);  // back to the first line
  fe.Add(std::function<void()>([&] {
    EXPECT_TRUE(star("P02"));
    EXPECT_TRUE(star("P03"));
    EXPECT_FALSE(star("P05"));
  }));
  fe.Add(platform::key::Esc);
  fe.Add(std::function<void()>([] { EXPECT_EQ(platform::TextAt(21, 23, 28), "Delete marked records? (y/N)"); }));
  fe.Add(Char('y'));
  fe.Add(Char(' '));
  EXPECT_EQ(platform::RunHeadless(
                [] {
                  prefixedit::RunAction(5);
                  return 0;
                },
                fe),
            0);
  EXPECT_EQ(fe.Remaining(), 0u);
  std::vector<std::string> kept = in;
  kept.erase(kept.begin() + 1, kept.begin() + 3);
  EXPECT_EQ(ReadRecords(), kept);
  ExpectIndexes(kept);
  EXPECT_EQ(toolkit::WindowCount(), 0);
  EXPECT_FALSE(dos::IsOpen(1));
}

// Too little memory: the message, and nothing else happens.
TEST_F(DeleteFromList, NoMemoryMessageChangesNothing) {
  const auto in = Mixed(1000);
  WriteFile("meridan.prf", Join(in));
  ::setenv("MERIDAN_FREEMEM", "145999", 1);
  platform::HeadlessFrontEnd fe;
  fe.Add(std::function<void()>([] { EXPECT_EQ(platform::TextAt(21, 18, 27), "No memory to delete records"); }));
  fe.Add(Char(' '));
  EXPECT_EQ(platform::RunHeadless(
                [] {
                  prefixedit::RunAction(5);
                  return 0;
                },
                fe),
            0);
  EXPECT_EQ(ReadRecords(), in);
  EXPECT_EQ(toolkit::WindowCount(), 0);
  EXPECT_FALSE(dos::IsOpen(1));
  EXPECT_EQ(platform::TextAt(25, 1, 20), " ESC-Previous Menu  ");
}

}  // namespace
