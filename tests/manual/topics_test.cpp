// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/topics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "common/handover.h"
#include "common/placement.h"
#include "common/startup.h"
#include "headless_run.h"
#include "manual/chapters.h"
#include "manual/state.h"
#include "manual/viewer_main.h"
#include "manual_fixture.h"
#include "platform/os/cp437.h"

using manual_test::ReadFile;
using manual_test::WriteFile;
using platform::ScriptStep;
namespace key = platform::key;

namespace {

// The expected positions are worked out by hand from title number m and row r. The main menu's row
// is r + 4 (row 2 gives 6) unless that runs off the bottom, and the second-level column lies 6 to
// the right of the main column, or 6 to the left where the right side has no room, as 51 gives 45.
TEST(TopicPlacement, HostMenuGeometryAndScreenEdges) {
  struct Case {
    int m, r;
    int mainRow, mainCol;
    int groupCol;
    // Unmoved, the menu of item k sits at mainRow + 1 + k, so main row 6 gives 8 to 13. In the
    // last case main row 17 would give 19 to 24, all too low. With 5, 9, 3, 3, 6 and 4 items they
    // move up by 8, 12, 6, 6, 9 and 7, which gives 11, 8, 15, 16, 14 and 17.
    std::vector<int> groupRows;  // second-level menus of main items 1..6
  } cases[] = {
      {1, 2, 6, 9, 15, {8, 9, 10, 11, 12, 13}},   // right of the host's first pull-down
      {7, 2, 6, 51, 45, {8, 9, 10, 11, 12, 13}},  // opens to the left
      {6, 2, 6, 51, 45, {8, 9, 10, 11, 12, 13}},
      {5, 2, 6, 43, 37, {8, 9, 10, 11, 12, 13}},
      {4, 2, 6, 44, 50, {8, 9, 10, 11, 12, 13}},     // 44 + 6 + 23 = 73 still fits
      {1, 15, 10, 9, 15, {12, 13, 14, 15, 16, 17}},  // 6 + 19 + 1 > 24: moved up by 9
      // Row 17 just fits the main menu; the menus below it move up by their
      // own item count + 3.
      {2, 13, 17, 20, 26, {11, 8, 15, 16, 14, 17}},
  };
  for (const auto& c : cases) {
    // The viewer state is shared between cases, so each one starts from a reset and freshly built
    // menus. The expected rows depend on the item counts, so the menus are built before they are
    // placed.
    manual::ResetViewer();
    manual::BuildTopicMenus();
    manual::PlaceTopicMenus(c.m, c.r);
    const manual::ViewerState& v = manual::Viewer();
    SCOPED_TRACE("title " + std::to_string(c.m) + " row " + std::to_string(c.r));
    EXPECT_EQ(v.mainRow, c.mainRow);
    EXPECT_EQ(v.mainCol, c.mainCol);
    // Menu items count from 1, while the state's arrays and the expected rows count from 0, hence
    // the k - 1.
    for (int k = 1; k <= manual::kTopicGroups; ++k) {
      EXPECT_EQ(v.groupRow[k - 1], c.groupRows[size_t(k - 1)]) << "item " << k;
      EXPECT_EQ(v.groupCol[k - 1], c.groupCol) << "item " << k;
    }
  }
}

// Every row start-up accepts puts every menu of the viewer on the screen,
// the last rows of the host's pull-down included.
TEST(TopicMenus, EveryAcceptedRowPlacesEveryMenuOnTheScreen) {
  for (int m = 1; m <= 7; ++m)
    for (int r = 1; r <= 22; ++r) {
      // This ties the start-up check to the placement: if the check began to refuse a row in this
      // range, the loop bounds would no longer match what the program accepts, and the test stops
      // here.
      ASSERT_TRUE(common::PlacesMenusOnScreen(r, manual::kTopicGroups)) << "row " << r;
      manual::ResetViewer();
      manual::BuildTopicMenus();
      manual::PlaceTopicMenus(m, r);
      const manual::ViewerState& v = manual::Viewer();
      SCOPED_TRACE("title " + std::to_string(m) + " row " + std::to_string(r));
      EXPECT_TRUE(common::PullDownOnScreen(v.mainRow, manual::kTopicGroups));
      for (int k = 1; k <= manual::kTopicGroups; ++k) {
        // Each item starts with a mark such as "<" key, one more character, ">", so counting "<"
        // gives the number of items. It holds as long as no label contains that character itself.
        const int items = int(std::count(v.groupItems[k - 1].begin(), v.groupItems[k - 1].end(), '<'));
        EXPECT_TRUE(common::PullDownOnScreen(v.groupRow[k - 1], items)) << "item " << k;
      }
    }
}

// Item string -> its items' hot keys.
std::vector<char> HotKeys(const std::string& items) {
  std::vector<char> keys;
  // The mark is four characters long with the key in its second place. Writing the bound as i + 3
  // < size keeps items[i + 3] inside the string, and a string shorter than four characters yields
  // no keys instead of wrapping the unsigned size below zero.
  for (size_t i = 0; i + 3 < items.size(); ++i)
    if (items[i] == '<' && items[i + 3] == '>') keys.push_back(items[i + 1]);
  return keys;
}

// Adding or renaming an item means changing the table here too: the count and the width are
// written out by hand, so a label of the wrong length shows up as a wrong total, for example 6 *
// 22 = 132 characters for the main menu.
TEST(TopicMenus, HotKeysAreDistinctInEveryMenu) {
  manual::ResetViewer();
  manual::BuildTopicMenus();
  const manual::ViewerState& v = manual::Viewer();
  struct Menu {
    std::string name, items;
    size_t count, itemWidth;
  } menus[] = {
      {"main", v.mainItems, 6, 22},
      {"General info", v.groupItems[0], 5, 16},
      {"Make connection", v.groupItems[1], 9, 22},
      {"Process QSL", v.groupItems[2], 3, 22},
      {"Settings", v.groupItems[3], 3, 20},
      {"Logbook files", v.groupItems[4], 6, 21},
      {"output", v.groupItems[5], 4, 19},
  };
  for (const auto& m : menus) {
    // The items back to back; the first one's "<" doubles as the remembered bar.
    EXPECT_EQ(m.items.size(), m.count * m.itemWidth) << m.name;
    std::vector<char> keys = HotKeys(m.items);
    EXPECT_EQ(keys.size(), m.count) << m.name;
    // Keys are compared in upper case because the menus take either case, so "g" and "G" in one
    // menu would collide. The cast to unsigned char is needed since toupper is undefined for
    // negative values.
    std::set<int> folded;
    for (char k : keys) folded.insert(std::toupper(static_cast<unsigned char>(k)));
    EXPECT_EQ(folded.size(), keys.size()) << m.name << " has a hot key twice";
  }
}

// The whole program, started as the host starts it.
class ViewerProgramTest : public manual_test::HeadlessTest {
 protected:
  // Writes the hand-over file "$" that the program reads at start-up, then plays the script
  // against the real entry point and returns its exit code. The front end is a member, replaced on
  // each start, so that a test can still ask it afterwards how many steps were left unplayed.
  int Start(int title, int row, std::vector<ScriptStep> script) {
    common::HandOver h;
    h.DataFile = "C:\\MERIDAN\\MERIDAN.DAT";
    h.MenuTitle = int16_t(title);
    h.MenuRow = int16_t(row);
    WriteFile("$", common::FormatHandOver(h) + "\r\n");
    fe_ = platform::HeadlessFrontEnd(std::move(script));
    return platform::RunHeadless([] { return common::RunOption(common::OptionInfo{}, &manual::ViewerMain); }, fe_);
  }
  static std::string Corner() { return platform::Utf8ToCp437("┌"); }
  // The selection bar (scheme byte 13 of preset 1) on the inner cells of a row.
  static bool BarOn(int row, int col) { return platform::AttrAt(row, col + 1) == 0x0F; }
  // Characters and colours of the screen without row 25, whose help line is checked on its own.
  // The attributes are appended after each row's characters, so two screens with equal text but
  // different colours still compare as different.
  static std::string Rows1To24() {
    std::string s;
    for (int r = 1; r <= 24; ++r) {
      s += platform::RowBytes(r);
      for (int c = 1; c <= 80; ++c) s += char(platform::AttrAt(r, c));
    }
    return s;
  }
};

// Title 1 with row 2 puts the main frame at row 6, column 9 and the first chapter menu at row 8,
// column 15, the same numbers as in the first placement case. Item texts start one row below and
// two columns right of the frame corner.
TEST_F(ViewerProgramTest, ChapterFromTheMenusAndBackAsItWas) {
  std::string chapterMenu;
  int code = Start(1, 2,
                   {[] {
                      EXPECT_FALSE(std::filesystem::exists("$"));  // read and deleted
                      EXPECT_EQ(platform::TextAt(6, 9, 1), Corner());
                      EXPECT_EQ(platform::TextAt(7, 11, 12), "General info");
                      EXPECT_EQ(platform::TextAt(25, 1, 19), " ESC-Previous Menu ");
                      EXPECT_TRUE(BarOn(7, 9));
                    },
                    key::Char('g'),
                    [&] {
                      EXPECT_EQ(platform::TextAt(8, 15, 1), Corner());
                      EXPECT_EQ(platform::TextAt(9, 17, 7), "Preface");
                      chapterMenu = Rows1To24();
                    },
                    key::Char('p'),
                    [] {
                      EXPECT_EQ(platform::TextAt(3, 26, 25), "User's manual MERIDAN.EXE");
                      EXPECT_EQ(platform::TextAt(5, 3, 7), "Preface");  // the shipped manual
                      EXPECT_EQ(platform::AttrAt(5, 3), 0x1F);
                    },
                    key::PgDn, key::Down, key::Esc,
                    [&] {
                      // The viewer covered and scrolled this area in between, so equality here
                      // shows that closing it brings back both menus with their bars.
                      EXPECT_EQ(Rows1To24(), chapterMenu);
                      EXPECT_EQ(platform::TextAt(25, 1, 19), " ESC-Previous Menu ");
                    },
                    key::Esc,
                    [] {
                      EXPECT_EQ(platform::TextAt(8, 15, 1), std::string(" "));  // chapter menu gone
                      EXPECT_TRUE(BarOn(7, 9));                                 // main bar still on General info
                    },
                    key::Esc});
  EXPECT_EQ(code, 0);
  // No step left over means that the program did not end before the script did; otherwise the
  // checks in the unplayed steps would be skipped unnoticed.
  EXPECT_EQ(fe_.Remaining(), 0u);
  EXPECT_FALSE(std::filesystem::exists("$"));  // nothing handed back
}

// An item's bar is at the menu's frame row plus the item number. Make connection opens at row 9,
// so its item 3 is on row 12, and Settings, item 4 of the main menu at row 6, is on row 10.
TEST_F(ViewerProgramTest, MenusReopenOnTheLastChoice) {
  // Make connection, Calculate distance, back: the bar is on item 3.
  int code = Start(
      1, 2,
      {key::Char('M'), key::Char('a'), [] { EXPECT_EQ(platform::TextAt(5, 3, 18), "Calculate distance"); }, key::Esc,
       [] {
         EXPECT_EQ(platform::TextAt(9, 15, 1), Corner());
         EXPECT_TRUE(BarOn(12, 15));  // "Calculate distance"
         EXPECT_FALSE(BarOn(10, 15));
       },
       key::Esc, key::Char('s'), key::Esc, [] { EXPECT_TRUE(BarOn(10, 9)); },  // Settings last chosen
       key::Char('m'), [] { EXPECT_TRUE(BarOn(12, 15)); },                     // remembered for the whole run
       key::Esc, key::Esc});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fe_.Remaining(), 0u);
}

TEST_F(ViewerProgramTest, HotKeysOfTheLetterAndDigitItems) {
  // Refusing the printer question with "n" leaves the output menu open, so "g" can follow at once.
  // After the file is written the same menu is still there, and the two Esc close it and the main
  // menu.
  int code =
      Start(1, 2,
            {key::Char('f'), [] { EXPECT_EQ(platform::TextAt(13, 17, 9), "Call file"); }, key::Esc, key::Char('F'),
             [] { EXPECT_EQ(platform::TextAt(13, 17, 9), "Call file"); }, key::Esc, key::Char('P'), key::Char('1'),
             [] { EXPECT_EQ(platform::TextAt(22, 5, 27), "Printer LPT1 ready  ? (y/N)"); }, key::Char('n'),
             key::Char('g'), [] { EXPECT_EQ(platform::TextAt(22, 5, 27), "Make:  USERSMAN.TXT ? (y/N)"); },
             key::Char('y'), key::Esc, key::Esc});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fe_.Remaining(), 0u);
  // The shipped manual written out: N + 5 lines of CR LF.
  std::string out = ReadFile("USERSMAN.TXT");
  size_t lines = 0;
  // Stepping on by 2 passes the CR LF just found; without it the search would find the same pair
  // again and the loop would not end.
  for (size_t p = 0; (p = out.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, size_t(manual::LineCount()) + 5);
}

TEST_F(ViewerProgramTest, EveryChapterOpensOnItsHeading) {
  struct Group {
    char hot;
    const manual::ChapterItem* items;
    size_t count;
  } groups[] = {
      {'G', manual::kGeneralInfo.data(), manual::kGeneralInfo.size()},
      {'M', manual::kMakeConnection.data(), manual::kMakeConnection.size()},
      {'Q', manual::kProcessQsl.data(), manual::kProcessQsl.size()},
      {'S', manual::kSettings.data(), manual::kSettings.size()},
      {'F', manual::kLogbookFiles.data(), manual::kLogbookFiles.size()},
  };
  std::vector<ScriptStep> script;
  int opened = 0;
  for (const auto& g : groups) {
    script.push_back(key::Char(uint8_t(g.hot)));
    for (size_t j = 0; j < g.count; ++j) {
      // This local does not hide the namespace alias: a name in front of :: is looked up among
      // namespaces and types only, so key::Char below still works.
      std::string key(g.items[j].key);
      script.push_back(key::Char(uint8_t(g.items[j].item[1])));
      // The step runs long after this loop has finished, so the chapter key is captured by copy.
      // The counter is captured by reference because it outlives the run.
      script.push_back([key, &opened] {
        int at = manual::FindChapter(key);
        // A failing ASSERT leaves only this lambda, not the test. The chapter is then not counted,
        // and the total at the end is wrong as well.
        ASSERT_GT(at, 0) << key;
        EXPECT_EQ(platform::TextAt(5, 3, 76), manual::HeadingForm(manual::Line(at))) << key;
        EXPECT_EQ(platform::AttrAt(5, 3), 0x1F) << key;
        ++opened;
      });
      script.push_back(key::Esc);
    }
    script.push_back(key::Esc);
  }
  script.push_back(key::Esc);
  EXPECT_EQ(Start(3, 4, script), 0);
  // 5 + 9 + 3 + 3 + 6 chapters in the five groups; the output menu has none. The fixed number also
  // catches steps that were not played.
  EXPECT_EQ(opened, 26);
}

// Whole screens as a user sees them, kept as readable pictures.
TEST_F(ViewerProgramTest, PicturesOfTheMenusAndTheViewer) {
  // A small store of its own keeps the pictures independent of changes to the shipped text. Its
  // seven lines are fewer than the 19 text rows, so the Down in the script has nothing to scroll.
  manual::SetManualStore(manual_test::StoredText({
      "< 11>Preface",
      "",
      " A first text line, with a box:",
      " \xDA\xC4\xC4\xBF",
      " \xC0\xC4\xC4\xD9",
      "< 13>Credits",
      " Thanks.",
  }));
  int code =
      Start(6, 1,
            {key::Char('g'), [] { manual_test::ExpectPicture("manual_chapter_menu_under_info"); }, key::Enter,
             key::Down, [] { manual_test::ExpectPicture("manual_viewer_preface"); }, key::Esc, key::Esc, key::Esc});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fe_.Remaining(), 0u);
}

}  // namespace
