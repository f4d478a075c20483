// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/browser.h"

#include <algorithm>
#include <random>

#include "fixture.h"
#include "platform/machine/headless.h"
#include "platform/os/cp437.h"
#include "prefixdb/prefix_file.h"
#include "prefixedit/actions.h"
#include "prefixedit/match_picker.h"
#include "prefixedit/menus.h"
#include "prefixedit/record_buffer.h"

using namespace prefixedit;
using namespace prefixdb;
using namespace prefixedit_test;
namespace key = platform::key;

namespace {

// Prefixes P1, P2, ... so every line tells its record.
void NumberedPrefixFile(int n) {
  // Counting starts at 1 because record numbers do, so P7 is record 7. The numbers are not padded:
  // P1500 just fills the five-character prefix field, and a sixth character would no longer fit.
  std::vector<std::string> prefixes;
  for (int i = 1; i <= n; ++i) prefixes.push_back("P" + std::to_string(i));
  WritePrefixFile(prefixes);
}

// The prefix shown on screen row r of the browser (columns 11-15).
std::string PrefixOnRow(int r) {
  // The trailing blanks go so that a test can compare with "P7" instead of "P7   "; a blank row
  // gives an empty string.
  std::string s = platform::TextAt(r, 11, 5);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Screen row of the highlighted browser line (0 when none).
int HighlightedRow() {
  // Rows 4 to 23 are the twenty rows a full list covers, and column 11 is the first cell of the
  // prefix. The search stops at the first highlighted row from the top; RandomWalk is what checks
  // the colour of the other lines too.
  for (int r = 4; r <= 23; ++r)
    if (platform::AttrAt(r, 11) == 0x70) return r;
  return 0;
}

// Run plays a script of keys and checks against one browser call. A script has to end with the key
// that leaves the browser, and a step left over means that it returned too early.
class Browser : public InDirectory {
 protected:
  void Run(BrowseMode mode, std::vector<platform::ScriptStep> script) {
    platform::HeadlessFrontEnd fe(std::move(script));
    platform::RunHeadless(
        [&] {
          PrefixBrowser(mode);
          return 0;
        },
        fe);
    EXPECT_EQ(fe.Remaining(), 0u) << "the browser returned before the script ended";
    // The front end ends with this function, so its scroll count is kept for the test to read
    // afterwards. Each Run replaces the figure of the one before.
    scrolls_ = fe.Scrolls().size();
  }
  size_t scrolls_ = 0;
};

// Seven records take rows 4 to 10, between the header on row 3 and the bottom frame on row 11. Six
// Downs bring the cursor from row 4 to row 10, where a further Down or PgDn must leave it.
TEST_F(Browser, SevenRecordsFitAWindowOfNineLines) {
  NumberedPrefixFile(7);
  Run(BrowseMode::AllPrefixData,
      {[] {
         // The header, with the count over it.
         std::string header = platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU─ANGL─DISTANC─QTHLOC");
         // The text is converted first because the line character takes three bytes in UTF-8 but
         // one in CP437; only then does a byte index equal a screen column. The header starts in
         // column 11, so the count in column 28 lies at index 17.
         header.replace(28 - 11, 3, " 7 ");
         EXPECT_EQ(platform::TextAt(3, 11, 58), header);
         EXPECT_EQ(platform::TextAt(3, 28, 3), " 7 ");
         EXPECT_EQ(platform::AttrAt(3, 29), 0x47);
         EXPECT_EQ(platform::AttrAt(3, 11), 0x4F);
         EXPECT_EQ(platform::TextAt(11, 9, 1), "\xC0");  // bottom frame on row 11
         // The 62 cells are columns 10 to 71. The prefix starts in column 11 and the country in
         // column 18; angle and distance are blank in these records. The middle one of the last
         // three blanks is column 70, where a mark would show.
         EXPECT_EQ(platform::TextAt(4, 10, 62), " " + std::string("P1   ") + "  " + "C1" + std::string(18, ' ') +
                                                    " " + "EU-14" + "  " + "27" + "  " + "   " + "  " + "     " +
                                                    "   " + "JO22  " + "   ");
         EXPECT_EQ(platform::AttrAt(4, 10), 0x70);
         EXPECT_EQ(platform::AttrAt(5, 11), 0x47);
         EXPECT_EQ(PrefixOnRow(10), "P7");
         EXPECT_EQ(platform::TextAt(2, 1, 1), "\xDA");  // the background window
       },
       key::Down, key::Down, key::Down, key::Down, key::Down, key::Down, [] { EXPECT_EQ(HighlightedRow(), 10); },
       key::Down, [] { EXPECT_EQ(HighlightedRow(), 10); }, key::PgDn, [] { EXPECT_EQ(HighlightedRow(), 10); },
       key::PgUp, [] { EXPECT_EQ(HighlightedRow(), 4); }, key::Up, [] { EXPECT_EQ(HighlightedRow(), 4); },
       // + means nothing when browsing.
       key::Char('+'), [] { EXPECT_EQ(platform::TextAt(4, 70, 1), " "); }, key::Esc});
  // The whole list fits its window, so no key may have caused a scroll.
  EXPECT_EQ(scrolls_, 0u);
  EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
  EXPECT_EQ(toolkit::WindowCount(), 0);
}

// A page is 19 single steps, one less than the 20 lines. The first PgDn takes the cursor from row
// 4 to row 23 without scrolling; the second scrolls 19 times, so P20 moves from the last line to
// the first and stays in view as the overlap.
TEST_F(Browser, HundredRecordsPageDownMovesTheCursorThenScrollsNineteenLines) {
  NumberedPrefixFile(100);
  // Starts at a value the test does not expect, so the check for 0 fails if the step that sets it
  // never ran.
  size_t scrollsAfterFirstPage = 99;
  // The script reads the scroll count in the middle of the run, but it must exist before the front
  // end that takes it over. The step therefore holds a reference to this pointer, which is set
  // before the run starts.
  platform::HeadlessFrontEnd* fep = nullptr;
  std::vector<platform::ScriptStep> script = {[] {
                                                EXPECT_EQ(platform::TextAt(3, 28, 5), " 100 ");
                                                EXPECT_EQ(platform::TextAt(24, 9, 1), "\xC0");
                                              },
                                              key::PgDn,
                                              [&] {
                                                EXPECT_EQ(HighlightedRow(), 23);
                                                EXPECT_EQ(PrefixOnRow(4), "P1");
                                                EXPECT_EQ(PrefixOnRow(23), "P20");
                                                scrollsAfterFirstPage = fep->Scrolls().size();
                                              },
                                              key::PgDn,
                                              [] {
                                                EXPECT_EQ(HighlightedRow(), 23);
                                                EXPECT_EQ(PrefixOnRow(4), "P20");
                                                EXPECT_EQ(PrefixOnRow(23), "P39");
                                              },
                                              key::Up,
                                              key::Up,
                                              [] { EXPECT_EQ(HighlightedRow(), 21); },
                                              key::PgUp,
                                              [] {
                                                // 19 steps: 17 on screen, then 2 scrolls.
                                                EXPECT_EQ(HighlightedRow(), 4);
                                                EXPECT_EQ(PrefixOnRow(4), "P18");
                                              },
                                              key::Esc};
  platform::HeadlessFrontEnd fe(std::move(script));
  fep = &fe;
  platform::RunHeadless(
      [] {
        PrefixBrowser(BrowseMode::AllPrefixData);
        return 0;
      },
      fe);
  EXPECT_EQ(fe.Remaining(), 0u);
  EXPECT_EQ(scrollsAfterFirstPage, 0u);
  // 19 scrolls from the second PgDn and 2 from the PgUp, which used its other 17 steps to bring
  // the cursor from row 21 to row 4.
  EXPECT_EQ(fe.Scrolls().size(), 19u + 2u);
}

TEST_F(Browser, TheLastPageEndsOnTheLastRecord) {
  NumberedPrefixFile(100);
  std::vector<platform::ScriptStep> script;
  // The first PgDn moves just the cursor, the next four bring the top line to P20, P39, P58 and
  // P77. The sixth stops after four scrolls, at P81, and the seventh has nothing left to do.
  for (int i = 0; i < 7; ++i) script.push_back(key::PgDn);
  script.push_back([] {
    EXPECT_EQ(PrefixOnRow(4), "P81");
    EXPECT_EQ(PrefixOnRow(23), "P100");
    EXPECT_EQ(HighlightedRow(), 23);
  });
  script.push_back(key::Down);
  script.push_back(key::PgDn);
  script.push_back([] {
    EXPECT_EQ(PrefixOnRow(4), "P81");
    EXPECT_EQ(HighlightedRow(), 23);
  });
  script.push_back(key::Esc);
  Run(BrowseMode::AllPrefixData, std::move(script));
  // The top line went from record 1 to record 81, one scroll for each record; the keys pressed at
  // the end of the list must add none.
  EXPECT_EQ(scrolls_, 80u);
}

// A mark belongs to the record and not to the screen row. Record 2 is marked on row 5, scrolled
// away and brought back, and must show its star again, while the records that passed over row 5
// meanwhile show none.
TEST_F(Browser, MarksOfDeleteRecordsStayWithTheirRecord) {
  NumberedPrefixFile(30);
  const std::string before = ReadFile("meridan.prf");
  std::vector<platform::ScriptStep> script = {
      [] {
        EXPECT_NE(platform::ScreenText().find(" Delete Prefix records,  [+] = mark  [-] = DO NOT mark "),
                  std::string::npos);
      },
      key::Down,
      key::Char('+'),
      [] {
        EXPECT_EQ(platform::TextAt(5, 70, 1), "*");
        EXPECT_EQ(platform::AttrAt(5, 70), 0x70);
        EXPECT_EQ(HighlightedRow(), 5);  // the cursor stays
      },
      key::Down,
      [] { EXPECT_EQ(platform::AttrAt(5, 70), 0x47); }};
  // Scroll record 2 out of view and back.
  for (int i = 0; i < 25; ++i) script.push_back(key::Down);
  // The cursor went from record 3 to record 28 on row 23, which puts record 9 on row 4.
  script.push_back([] {
    EXPECT_EQ(PrefixOnRow(4), "P9");
    EXPECT_EQ(platform::ScreenText().find('*'), std::string::npos);
  });
  // 27 Ups reach record 1 and the other three do nothing there, so record 2 is back on row 5.
  for (int i = 0; i < 30; ++i) script.push_back(key::Up);
  script.push_back([] {
    EXPECT_EQ(PrefixOnRow(5), "P2");
    EXPECT_EQ(platform::TextAt(5, 70, 1), "*");
  });
  script.push_back(key::Down);
  script.push_back(key::Char('-'));
  script.push_back([] { EXPECT_EQ(platform::TextAt(5, 70, 1), " "); });
  script.push_back(key::Esc);
  Run(BrowseMode::DeleteRecords, std::move(script));
  // Marking and unmarking alone must not touch the file; the bytes are compared with those read
  // before the run.
  EXPECT_EQ(ReadFile("meridan.prf"), before);
  EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
  EXPECT_EQ(toolkit::WindowCount(), 0);
}

TEST_F(Browser, EmptyPrefixFileShowsNothing) {
  WriteFile("meridan.prf", "");
  // The screen is kept before the run, to show that an empty file leaves no window or message
  // behind. The script has no keys, so the browser has to return by itself.
  const std::string page = platform::ScreenText();
  platform::HeadlessFrontEnd fe;
  platform::RunHeadless(
      [] {
        PrefixBrowser(BrowseMode::AllPrefixData);
        return 0;
      },
      fe);
  EXPECT_EQ(platform::ScreenText(), page);
  EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
}

// The tests run the picker with the prefix file already open and counted. TearDown closes it, also
// after a test that stopped at a failed assertion.
class Picker : public InDirectory {
 protected:
  // Matches: records 3, 6, 9, ... of a 1500-record file.
  void SetUp() override {
    InDirectory::SetUp();
    NumberedPrefixFile(1500);
    OpenPrefixFile();
    CountPrefixRecords();
  }
  void TearDown() override {
    ClosePrefixFile();
    InDirectory::TearDown();
  }
  void Matches(int n) {
    // The match list is filled from index 1, in step with the entry numbers on screen. With 1500
    // records in the file, n may go up to 500, whose record is 1500.
    Editor().MatchCount = int16_t(n);
    for (int i = 1; i <= n; ++i) Editor().MatchList[size_t(i)] = 3 * i;
  }
  int16_t Pick(std::vector<platform::ScriptStep> script) {
    // The picker reports how it was left through this variable; the 0 returned inside the run is
    // just the exit code of the headless program.
    int16_t result = -1;
    platform::HeadlessFrontEnd fe(std::move(script));
    platform::RunHeadless(
        [&] {
          MatchPicker(result);
          return 0;
        },
        fe);
    EXPECT_EQ(fe.Remaining(), 0u);
    EXPECT_EQ(toolkit::WindowCount(), 0);
    return result;
  }
};

std::string PickerPrefixOnRow(int r) {
  std::string s = platform::TextAt(r, 40, 5);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Enter, F1 and Esc differ in the result but not in the record they set. The five matches are
// records 3, 6, 9, 12 and 15, so two Downs from the first line reach record 9.
TEST_F(Picker, ThreeWaysOutEachSetTheHighlightedRecord) {
  const struct {
    uint16_t key;
    int16_t result;
  } cases[] = {{key::Enter, kPickEnter}, {key::F1, kPickF1}, {key::Esc, kPickEsc}};
  for (const auto& c : cases) {
    Matches(5);
    EXPECT_EQ(Pick({[] {
                      std::string header = platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU");
                      header.replace(57 - 40, 3, " 5 ");
                      EXPECT_EQ(platform::TextAt(3, 40, 38), header);
                      EXPECT_EQ(platform::TextAt(3, 57, 3), " 5 ");
                      EXPECT_EQ(platform::TextAt(9, 38, 1), "\xC0");
                      EXPECT_EQ(platform::TextAt(4, 39, 40), " P3     C3                   EU-14  27  ");
                      EXPECT_EQ(platform::AttrAt(4, 39), 0x70);
                    },
                    key::Down, key::Down, c.key}),
              c.result);
    EXPECT_EQ(Editor().CurrentRecord, 9);
  }
}

TEST_F(Picker, MoreThanTwentyMatchesScrollThroughAll) {
  Matches(500);
  std::vector<platform::ScriptStep> script = {[] { EXPECT_EQ(platform::TextAt(3, 57, 5), " 500 "); }};
  // 27 pages are enough: one to move the cursor to row 23, then 26 for the 480 scrolls at 19 a
  // page. The remaining three show that the end of the list holds.
  for (int i = 0; i < 30; ++i) script.push_back(key::PgDn);
  script.push_back([] {
    EXPECT_EQ(PickerPrefixOnRow(23), "P1500");  // cut to five characters
    EXPECT_EQ(platform::AttrAt(23, 40), 0x70);
  });
  script.push_back(key::Enter);
  EXPECT_EQ(Pick(std::move(script)), kPickEnter);
  EXPECT_EQ(Editor().CurrentRecord, 1500);
}

}  // namespace

namespace {

TEST_F(Browser, EditingFromTheListShowsTheSavedRecordOnItsLine) {
  NumberedPrefixFile(3);
  ReadFieldTable();  // as the program's start does
  Run(BrowseMode::AllPrefixData,
      {key::Down, key::Enter, [] { EXPECT_GT(platform::ScreenText().find("Quit editing prefix"), 0u); },
       key::Char('Z'), key::Esc,
       [] { EXPECT_NE(platform::ScreenText().find("Save    Y/n"), std::string::npos) << platform::ScreenText(); },
       key::Char('y'),
       [] {
         // Ten cells from column 11: the five of the prefix, two blanks and the start of the
         // country. The Z was put before C2 and did not overwrite it.
         EXPECT_EQ(platform::TextAt(5, 11, 10), "P2     ZC2");
         EXPECT_EQ(platform::AttrAt(5, 11), 0x70);
         EXPECT_NE(platform::ScreenText().find("ENTER-Edit"), std::string::npos);
       },
       // Discarded changes leave the line as it was.
       key::Enter, key::Char('Q'), key::Esc, key::Char('n'),
       [] { EXPECT_EQ(platform::TextAt(5, 11, 10), "P2     ZC2"); }, key::Esc});
  // The second record starts at byte 46 and its country follows the five bytes of the prefix. The
  // Q typed in the second edit was answered with n and must not be in the file.
  EXPECT_EQ(ReadFile("meridan.prf").substr(46 + 5, 4), "ZC2 ");
}

}  // namespace

namespace {

// The key-help line as shown: the markup carets take no cell.
std::string Shown(std::string markup) {
  std::string s;
  for (char c : markup)
    if (c != '^') s += c;
  return s;
}

// Row 25 begins with the shown help text, highlighted where the markup says.
void ExpectHelpLine(const std::string& markup) {
  const std::string shown = Shown(markup);
  EXPECT_EQ(platform::RowBytes(25).substr(0, shown.size()), shown);
  // Each caret switches the highlight and takes no column, so col advances on shown characters
  // alone. In " ^ESC^-Menu" the blank in column 1 is normal, ESC in columns 2 to 4 is highlighted,
  // and the dash in column 5 is normal again.
  bool high = false;
  int col = 1;
  for (char c : markup) {
    if (c == '^') {
      high = !high;
      continue;
    }
    ASSERT_EQ(platform::AttrAt(25, col), high ? 0x74 : 0x70) << "column " << col << " of " << shown;
    ++col;
  }
}

TEST_F(Browser, EachModeShowsItsTitleAndKeyHelpAndLeavesWithTheMenuLine) {
  // 0x18 and 0x19 are the up and down arrows of code page 437.
  const std::string arrows = "\x18+\x19";
  const struct {
    BrowseMode mode;
    const char* name;
    std::string title, help;
  } cases[] = {
      {BrowseMode::AllPrefixData, "All prefix data", " All Prefix data ",
       " ^ESC^-Menu    ^ENTER^-Edit    ^PgUp/PgDn^-Previous/Next page    ^" + arrows + "^-Menuline "},
      {BrowseMode::DeleteRecords, "Delete records", " Delete Prefix records,  [+] = mark  [-] = DO NOT mark ",
       " ^ESC^-Quit  ^[+] [-]^ Do / Do not Mark  ^PgUp/PgDn^-Pages  ^" + arrows + "^-Menuline"},
  };
  NumberedPrefixFile(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.mode, {[&] {
                   // Centred on the background window's top frame line.
                   const int col = 1 + 80 / 2 - int(c.title.size()) / 2;
                   // For example, " All Prefix data " has 17 characters, so it starts in column 41
                   // - 8 = 33.
                   EXPECT_EQ(platform::TextAt(2, col, int(c.title.size())), c.title);
                   EXPECT_EQ(platform::AttrAt(2, col), 0x1F);
                   ExpectHelpLine(c.help);
                 },
                 key::Esc});
    ExpectHelpLine(" ^ESC^-Previous Menu ");
  }
  ReadFieldTable();
  // The record is left unchanged, so one Esc closes the editor without a question about saving,
  // and the list's own help line must return. The second Esc then leaves the list.
  Run(BrowseMode::AllPrefixData,
      {key::Enter, [] { ExpectHelpLine(" ^ESC^-Quit editing prefix (prompted for saving if changed)"); }, key::Esc,
       [&] { ExpectHelpLine(cases[0].help); }, key::Esc});
}

}  // namespace

namespace {

// Where a list should stand after a key, worked out from the list rules
// alone: top entry, cursor line, and the window's line count.
struct ListModel {
  // top counts entries from 1 and cursor counts lines from 0, so the highlighted entry is top +
  // cursor. The moves keep cursor within 0 to rows - 1 and the window within the list: 45 entries
  // give 20 rows and a top from 1 to 26.
  int entries, rows, top = 1, cursor = 0;
  explicit ListModel(int n) : entries(n), rows(std::min(20, n)) {}
  int bottom() const { return top + rows - 1; }
  void ScrollDown() {
    if (bottom() != entries) ++top;
  }
  void ScrollUp() {
    if (top != 1) --top;
  }
  void Key(uint16_t k) {
    if (k == key::Up) {
      // The comma makes both actions depend on the if: the cursor is put back on the first line
      // and the list scrolls in its place.
      if (--cursor < 0) cursor = 0, ScrollUp();
    } else if (k == key::Down) {
      if (++cursor > rows - 1) cursor = rows - 1, ScrollDown();
    } else if (k == key::PgUp) {
      if (top + cursor == 1) return;
      for (int i = 0; i < std::max(1, rows - 1); ++i)
        if (--cursor < 0) {
          cursor = 0;
          if (top == 1) break;
          ScrollUp();
        }
    } else if (k == key::PgDn) {
      if (top + cursor == entries) return;
      // A page is a series of single steps, so it can end early. With 21 entries and the cursor on
      // the last line, the first step scrolls to top 2 and the second finds the last entry in view
      // and stops.
      for (int i = 0; i < std::max(1, rows - 1); ++i)
        if (++cursor > rows - 1) {
          cursor = rows - 1;
          if (bottom() == entries) break;
          ScrollDown();
        }
    }
  }
};

// A random walk of moving keys; after each key every line of the window
// shows its entry, and only the cursor line is highlighted.
std::vector<platform::ScriptStep> RandomWalk(int entries, unsigned seed, int lineCol, std::string (*shownOn)(int row),
                                             std::string (*entryText)(int entry)) {
  // A fixed seed gives the same walk on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  // Down and PgDn stand here twice, so the walk drifts towards the end of the list and tests that
  // edge as well as the start.
  const uint16_t keys[] = {key::Up, key::Down, key::PgUp, key::PgDn, key::Down, key::PgDn};
  ListModel model(entries);
  std::vector<platform::ScriptStep> script;
  for (int step = 0; step < 120; ++step) {
    const uint16_t k = keys[rng() % std::size(keys)];
    model.Key(k);
    script.push_back(k);
    // The checks run long after this loop has finished, when model would hold the last position.
    // Each step therefore captures its own copy by value.
    const ListModel expected = model;
    script.push_back([=] {
      for (int i = 0; i < expected.rows; ++i) {
        ASSERT_EQ(shownOn(4 + i), entryText(expected.top + i))
            << "line " << i << " after step " << step << ", " << entries << " entries";
        ASSERT_EQ(platform::AttrAt(4 + i, lineCol), i == expected.cursor ? 0x70 : 0x47)
            << "line " << i << " after step " << step << ", " << entries << " entries";
      }
    });
  }
  script.push_back(key::Esc);
  return script;
}

// The browser lists the file in record order, so entry and record number are the same.
std::string BrowserEntry(int record) { return "P" + std::to_string(record); }
// Picker entry e is record 3e (see Picker::Matches).
std::string PickerEntry(int entry) { return "P" + std::to_string(3 * entry); }

TEST_F(Browser, RandomWalksKeepEveryLineOnItsRecord) {
  // The sizes lie around the limit of 20 lines: shorter windows, one that is just full, one with a
  // single line to scroll, and one of more than two pages.
  for (int n : {1, 2, 7, 20, 21, 45}) {
    NumberedPrefixFile(n);
    Run(BrowseMode::AllPrefixData, RandomWalk(n, unsigned(n), 11, &PrefixOnRow, &BrowserEntry));
  }
}

TEST_F(Picker, RandomWalksKeepEveryLineOnItsMatch) {
  // The largest list ends on record 3 * 333 = 999, well inside the 1500 records of the file.
  for (int n : {2, 7, 20, 21, 45, 333}) {
    Matches(n);
    EXPECT_EQ(Pick(RandomWalk(n, unsigned(n) + 100, 40, &PickerPrefixOnRow, &PickerEntry)), kPickEsc);
  }
}

}  // namespace
