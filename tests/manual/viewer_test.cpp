// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_run.h"
#include "manual_fixture.h"
#include "platform/os/cp437.h"
#include "toolkit/helpline.h"

using manual_test::NumberedLines;
using manual_test::Pad;
using manual_test::StoredText;
namespace key = platform::key;
using platform::ScriptStep;

namespace {

// 769 lines like the supplied manual, headings at lines 1, 50, 100 and 760
// (keys < 11> to < 14>); every other line reads "line N".
const std::vector<int> kHeadings = {1, 50, 100, 760};

// Each test opens a chapter with ShowChapter while a script feeds keys and runs checks between
// them, looking at the screen and at the scrolls the front end has recorded. The text area is rows
// 5 to 23, so a page is 19 lines, and columns 3 to 78, which is 76 characters. The line numbers
// expected in the tests rest on the 769 lines and the headings prepared here.
class ViewerTest : public manual_test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    Prepare(StoredText(NumberedLines(769, kHeadings)));
  }
  // What row (5..23) of the text area shows.
  static std::string TextRow(int row) { return platform::TextAt(row, 3, 76); }
  static std::string Shown(int line) {
    for (size_t k = 0; k < kHeadings.size(); ++k)
      if (kHeadings[k] == line) return Pad("Chapter " + std::to_string(11 + k));
    return Pad("line " + std::to_string(line));
  }
  // Rows 5..23 show lines first..first+18 (blank past the end of the manual).
  static void ExpectPage(int first, int count = 769) {
    for (int row = 5; row <= 23; ++row) {
      int line = first + row - 5;
      std::string want = line <= count ? Shown(line) : std::string(76, ' ');
      // The ASSERT stops at the first wrong row, since a page that is off by one line would
      // otherwise report all 19. It leaves only this helper, and the caller's next checks still
      // run.
      ASSERT_EQ(TextRow(row), want) << "row " << row;
    }
  }
  // Gives a lambda the std::function type, so that checks and key codes can stand side by side in
  // one script.
  std::function<void()> Check(std::function<void()> f) { return f; }
  size_t Scrolls() const { return fe_.Scrolls().size(); }
};

// The frame runs from row 2 to row 24, with the title on row 3 and the joined line on row 4. The
// title is compared with blanks behind it, so leftovers of a longer text would show.
TEST_F(ViewerTest, OpensWithFrameTitleJoinsAndHelpLine) {
  Run([] { manual::ShowChapter("< 13>"); },
      {Check([] {
         using platform::AttrAt;
         using platform::TextAt;
         EXPECT_EQ(TextAt(2, 1, 1), platform::Utf8ToCp437("┌"));
         EXPECT_EQ(TextAt(2, 80, 1), platform::Utf8ToCp437("┐"));
         EXPECT_EQ(TextAt(4, 1, 1), platform::Utf8ToCp437("├"));
         EXPECT_EQ(TextAt(4, 80, 1), platform::Utf8ToCp437("┤"));
         EXPECT_EQ(TextAt(4, 2, 78), std::string(78, '\xC4'));  // the title band's bottom line
         EXPECT_EQ(TextAt(24, 1, 1), platform::Utf8ToCp437("└"));
         EXPECT_EQ(TextAt(3, 26, 30), "User's manual MERIDAN.EXE     ");
         EXPECT_EQ(AttrAt(3, 26), 0x1F);
         EXPECT_EQ(AttrAt(4, 1), 0x17);
         EXPECT_EQ(AttrAt(2, 40), 0x17);
         // The help line: key names highlighted, 18h and 19h for the arrows.
         std::string help = TextAt(25, 1, 80);
         // The arrows are added as single characters because they are the codes 18h and 19h in the
         // screen's character set. They start at column 14, right after the 13 characters of "
         // ESC-Menu" and its blanks, which is where the highlight is checked below.
         std::string shown =
             std::string(" ESC-Menu    ") + char(0x18) + "+" + char(0x19) + "-Per line     PgUp/PgDn-Per page   ";
         // The text is filled up to 80 columns, so nothing of an earlier help line may remain
         // behind it.
         EXPECT_EQ(help, shown + std::string(80 - shown.size(), ' '));
         EXPECT_EQ(AttrAt(25, 2), 0x74);   // E of ESC
         EXPECT_EQ(AttrAt(25, 5), 0x70);   // -Menu
         EXPECT_EQ(AttrAt(25, 14), 0x74);  // the up arrow
         EXPECT_EQ(AttrAt(25, 80), 0x70);
       }),
       key::Esc});
}

TEST_F(ViewerTest, ChapterAtLine100OfA769LineManual) {
  size_t s0 = 0;
  Run([] { manual::ShowChapter("< 13>"); }, {Check([&] {
                                               ExpectPage(100);
                                               // The heading line: highlighted, chapter key dropped.
                                               EXPECT_EQ(platform::AttrAt(5, 3), 0x1F);
                                               EXPECT_EQ(platform::AttrAt(5, 78), 0x1F);
                                               EXPECT_EQ(platform::AttrAt(6, 3), 0x17);
                                               // Taken after the page is drawn, so that the next
                                               // check counts just the scroll caused by the key.
                                               s0 = Scrolls();
                                             }),
                                             key::Up, Check([&] {
                                               ExpectPage(99);
                                               EXPECT_EQ(platform::AttrAt(6, 3),
                                                         0x1F);  // the heading moved down a row
                                               EXPECT_EQ(Scrolls(), s0 + 1);
                                             }),
                                             key::Down, key::Down, Check([] { ExpectPage(101); }), key::Esc});
}

TEST_F(ViewerTest, OneStepIsOneBiosScrollOfTheTextArea) {
  Run([] { manual::ShowChapter("< 13>"); }, {key::Down, Check([&] {
                                               ASSERT_EQ(Scrolls(), 1u);
                                               const platform::ScrollOp& op = fe_.Scrolls().back();
                                               // The scroll call counts rows and columns from 0, so
                                               // screen rows 5 to 23 and columns 3 to 78 appear as
                                               // 4 to 22 and 2 to 77. A wider window would drag the
                                               // frame along.
                                               EXPECT_EQ(op.top, 4);
                                               EXPECT_EQ(op.left, 2);
                                               EXPECT_EQ(op.bottom, 22);
                                               EXPECT_EQ(op.right, 77);
                                               EXPECT_EQ(op.lines, 1);
                                               EXPECT_TRUE(op.up);
                                               // The scroll fills the freed row with this
                                               // attribute, the normal text colour.
                                               EXPECT_EQ(op.attr, 0x17);
                                             }),
                                             key::Up, Check([&] {
                                               ASSERT_EQ(Scrolls(), 2u);
                                               EXPECT_FALSE(fe_.Scrolls().back().up);
                                             }),
                                             key::PgDn, Check([&] {
                                               EXPECT_EQ(Scrolls(),
                                                         2u + 19u);  // nineteen single steps, never a redraw
                                               ExpectPage(119);
                                             }),
                                             key::PgUp, Check([&] {
                                               // 19 scrolls down and 19 back up, on top of the two
                                               // single steps.
                                               EXPECT_EQ(Scrolls(), 2u + 38u);
                                               ExpectPage(100);
                                             }),
                                             key::Esc});
}

TEST_F(ViewerTest, AtTheFirstLineUpAndPgUpDoNothing) {
  std::string page;
  Run([] { manual::ShowChapter("< 11>"); },
      {Check([&] {
         ExpectPage(1);
         page = platform::ScreenText();
       }),
       key::Up, key::PgUp, Check([&] {
         EXPECT_EQ(platform::ScreenText(), page);
         EXPECT_EQ(Scrolls(), 0u);
       }),
       key::Down, key::PgUp, Check([&] {
         ExpectPage(1);  // one line back, then the rest of the page move does nothing
         EXPECT_EQ(Scrolls(), 2u);
       }),
       key::Esc});
}

TEST_F(ViewerTest, AtTheEndDownAndPgDnStop) {
  std::vector<ScriptStep> script;
  // From bottom line 118 to 759, ten lines before the end.
  for (int i = 0; i < 33; ++i) script.push_back(key::PgDn);  // 627 lines
  for (int i = 0; i < 14; ++i) script.push_back(key::Down);
  size_t s0 = 0;
  script.push_back(Check([&] {
    ExpectPage(759 - 18);
    s0 = Scrolls();
  }));
  script.push_back(key::PgDn);
  script.push_back(Check([&] {
    ExpectPage(769 - 18);
    EXPECT_EQ(Scrolls(), s0 + 10);  // moved ten lines and stopped
  }));
  // The bottom line is now the last of the manual, and both keys must leave the page and the
  // scroll count as they are.
  script.push_back(key::Down);
  script.push_back(key::PgDn);
  script.push_back(Check([&] {
    ExpectPage(769 - 18);
    EXPECT_EQ(Scrolls(), s0 + 10);
  }));
  script.push_back(key::Esc);
  Run([] { manual::ShowChapter("< 13>"); }, script);
}

TEST_F(ViewerTest, HeadingScrolledIntoViewFromEitherSide) {
  std::vector<ScriptStep> script;
  // From chapter < 11> (line 1), Down until line 50 reaches row 23.
  for (int i = 0; i < 31; ++i) script.push_back(key::Down);
  script.push_back(Check([] {
    EXPECT_EQ(TextRow(23), Pad("Chapter 12"));
    EXPECT_EQ(platform::AttrAt(23, 3), 0x1F);
    EXPECT_EQ(platform::AttrAt(22, 3), 0x17);
  }));
  script.push_back(key::Esc);
  Run([] { manual::ShowChapter("< 11>"); }, script);

  // From chapter < 13> (line 100), Up until line 50 reaches row 5.
  script.clear();
  // The top line goes from 100 to 50. Here the heading comes in at the upper edge.
  for (int i = 0; i < 50; ++i) script.push_back(key::Up);
  script.push_back(Check([] {
    EXPECT_EQ(TextRow(5), Pad("Chapter 12"));
    EXPECT_EQ(platform::AttrAt(5, 3), 0x1F);
    EXPECT_EQ(platform::AttrAt(6, 3), 0x17);
  }));
  script.push_back(key::Esc);
  Run([] { manual::ShowChapter("< 13>"); }, script);
}

TEST_F(ViewerTest, ChapterWithinTheLast19LinesIsClosed) {
  std::string page;
  Run([] { manual::ShowChapter("< 14>"); },
      {Check([&] {
         ExpectPage(760);  // lines 760-769, then blank rows
         EXPECT_EQ(platform::AttrAt(23, 3), 0x17);
         page = platform::ScreenText();
       }),
       key::Up, key::PgUp, key::Down, key::PgDn, key::Char('q'), key::Enter, Check([&] {
         EXPECT_EQ(platform::ScreenText(), page);
         EXPECT_EQ(Scrolls(), 0u);
       }),
       key::Esc});
  // Had "q" or Enter closed the viewer, the steps after them would be left over here.
  EXPECT_EQ(fe_.Remaining(), 0u);
}

// On the PC an arrow or page key arrives as an extended code whose scan code equals a letter: 48h
// is both Up and "H", 50h Down and "P", 49h PgUp and "I", 51h PgDn and "Q". The viewer must tell
// the two kinds apart and ignore the letters.
TEST_F(ViewerTest, OnlyTheExtendedKeysScroll) {
  // H, P, I and Q carry the codes of Up, Down, PgUp and PgDn as characters.
  std::vector<ScriptStep> script;
  for (char c : std::string("HPIQhpiq")) script.push_back(key::Char(uint8_t(c)));
  for (uint16_t k : {key::Home, key::End, key::Left, key::Right, key::F1, key::Enter}) script.push_back(k);
  script.push_back(Check([&] {
    ExpectPage(100);
    EXPECT_EQ(Scrolls(), 0u);
  }));
  script.push_back(key::Esc);
  Run([] { manual::ShowChapter("< 13>"); }, script);
  EXPECT_EQ(fe_.Remaining(), 0u);
}

TEST_F(ViewerTest, NoTextFound) {
  // A key no line holds, and then an empty manual.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      // The second round resets the viewer before the empty manual is put in place, so that it
      // does not start from the state of the first.
      manual::ResetViewer();
      Prepare(StoredText({}));
    }
    Run([] { manual::ShowChapter("< 99>"); },
        {Check([] {
           EXPECT_EQ(platform::TextAt(5, 3, 19), "No text found      ");
           // The message takes the heading colour, and the row below it must be blank.
           EXPECT_EQ(platform::AttrAt(5, 3), 0x1F);
           EXPECT_EQ(platform::TextAt(6, 3, 76), std::string(76, ' '));
         }),
         key::Down, key::PgDn, key::Char('x'), Check([&] { EXPECT_EQ(Scrolls(), 0u); }), key::Esc});
    EXPECT_EQ(fe_.Remaining(), 0u) << "round " << round;
  }
}

TEST_F(ViewerTest, EscRestoresTheScreenUnderneath) {
  // Something on the screen to restore: a pattern over every row.
  for (int r = 1; r <= 24; ++r) toolkit::PrintAt(r, 1, std::string(80, char('A' + r)), 0x20 + r);
  std::string before = platform::ScreenText();
  std::vector<uint8_t> attrs;
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) attrs.push_back(platform::AttrAt(r, c));

  Run([] { manual::ShowChapter("< 13>"); }, {key::Down, key::PgDn, key::Esc});

  std::string after = platform::ScreenText();
  // A row takes 81 characters of the screen text, its 80 columns and a separator. The comparison
  // ends after row 24 because the help line on row 25 is meant to change.
  EXPECT_EQ(after.substr(0, 24 * 81), before.substr(0, 24 * 81));
  size_t i = 0;
  // The index runs along with the cells, so this loop must visit them in the same order as the one
  // that saved them.
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(platform::AttrAt(r, c), attrs[i++]) << r << "," << c;
  // Leaving the viewer puts up the help line of the menus, not the one that was there before.
  EXPECT_EQ(platform::TextAt(25, 1, 20), " ESC-Previous Menu  ");
  EXPECT_EQ(platform::AttrAt(25, 2), 0x74);
  EXPECT_EQ(toolkit::WindowCount(), 0);
}

}  // namespace
