// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/menus.h"

#include <sys/stat.h>

#include "common/state.h"
#include "common/station.h"
#include "fixture.h"
#include "platform/machine/headless.h"
#include "prefixedit/editor_main.h"

using namespace prefixedit;
using namespace prefixdb;
using namespace prefixedit_test;
namespace key = platform::key;

namespace {

// Main menu top is row plus 4 and the submenus open 6 and 7 rows below it, so row 1 gives 5, 11
// and 12. Row 12 is the last that stays put, since 7 + 16 + 1 is exactly 24; row 13 gives 25 and
// moves up from 17 to 7. The submenu column is six right of the main menu for titles 1 to 4 and
// six left of it for titles 5 to 7.
TEST(MenuPlacement, UnderTheHostPullDownWithTheScreenEdgeCorrections) {
  const struct {
    int menu, row;
    int mainTop, mainLeft, sortTop, angleTop, subLeft;
  } cases[] = {
      {1, 1, 5, 9, 11, 12, 15},        {1, 14, 8, 9, 14, 15, 15},  // 7 + 18 + 1 > 24: ten rows up
      {1, 12, 16, 9, 17, 18, 15},                                  // submenus at 22 and 23 pulled up by five
      {1, 13, 17 - 10, 9, 13, 14, 15}, {2, 3, 7, 20, 13, 14, 26},
      {3, 1, 5, 31, 11, 12, 37},       {4, 2, 6, 44, 12, 13, 50},  // 50 + 23 <= 79: to the right
      {5, 2, 6, 43, 12, 13, 37},                                   // to the left
      {6, 5, 9, 51, 15, 16, 45},       {7, 1, 5, 51, 11, 12, 45},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh state, so a position left by the case before cannot satisfy
    // the checks.
    ResetEditorState();
    PlaceMenus(c.menu, c.row);
    const EditorState& e = Editor();
    SCOPED_TRACE("title " + std::to_string(c.menu) + " row " + std::to_string(c.row));
    EXPECT_EQ(e.MainTop, c.mainTop);
    EXPECT_EQ(e.MainLeft, c.mainLeft);
    EXPECT_EQ(e.SortTop, c.sortTop);
    EXPECT_EQ(e.AngleTop, c.angleTop);
    EXPECT_EQ(e.SortLeft, c.subLeft);
    EXPECT_EQ(e.AngleLeft, c.subLeft);
  }
}

// The masks are 5, 20, 5, 2, 3, 5 and 6 characters long, 46 together, which is the length of one
// prefix record. A change to one mask must keep that sum or the fields no longer match the file.
TEST(FieldTable, SevenFieldsFromTheStoredLinesWithBlankTexts) {
  ResetEditorState();
  ReadFieldTable();
  const EditorState& e = Editor();
  const char* masks[] = {"LLLLL", "LLLLLLLLLLLLLLLLLLLL", "LL-##", "##", "###", "#####", "LLLLLL"};
  EXPECT_EQ(e.FieldTableCount, 7);
  for (int i = 1; i <= 7; ++i) {
    // Field is indexed from 1, so field 1 stands on row 15 and field 7 on row 21.
    EXPECT_EQ(e.Field[size_t(i)].Row, 14 + i);
    EXPECT_EQ(e.Field[size_t(i)].Column, 14);
    EXPECT_EQ(e.Field[size_t(i)].Mask, masks[i - 1]);
    EXPECT_EQ(e.Field[size_t(i)].Text, std::string(e.Field[size_t(i)].Mask.size(), ' '));
  }
}

// The main program headless, as the start-up leaves it: hand-over items in
// the common state.
class MainMenu : public InDirectory {
 protected:
  // The base set-up must come first because it resets the whole machine. Title 1 with row 14 is
  // the placement case that moves up: main menu at row 8, column 9, sort submenu at row 14 and
  // angle submenu at row 15, both at column 15. The rows and columns checked below follow from
  // that.
  void SetUp() override {
    InDirectory::SetUp();
    common::ResetCommon();
    common::Common().Items.MenuTitle = 1;
    common::Common().Items.MenuRow = 14;
  }
  // Plays a script in which keys and screen checks alternate; a check sees the screen as the keys
  // before it left it. The result is the exit code of the program.
  int Run(std::vector<platform::ScriptStep> script) {
    platform::HeadlessFrontEnd fe(std::move(script));
    const int code = platform::RunHeadless(
        [] {
          EditorMain();
          // Reached only if EditorMain returns to its caller. A test that expects 0 therefore also
          // proves that the editor ended the program itself.
          return 99;
        },
        fe);
    // A step left over means the program ended early and some checks never ran, so this has to
    // hold for the other expectations to count.
    EXPECT_EQ(fe.Remaining(), 0u);
    return code;
  }
};

// Column of text on row, 0 when it is not there.
int ColumnOf(int row, const std::string& text) {
  const std::string r = platform::RowBytes(row);
  const size_t p = r.find(text);
  // Columns count from 1, which keeps 0 free for "not found": a match at index 21 is column 22.
  return p == std::string::npos ? 0 : int(p) + 1;
}

TEST_F(MainMenu, OpensUnderTheHostMenuAndEscEndsWithoutAHandOverFile) {
  const int code = Run({[] {
                          // Main menu at row 8, column 9: items from row 9 on.
                          EXPECT_GT(ColumnOf(9, "All Prefix data"), 9);
                          // An upper bound alone would also accept 0, the answer for missing text,
                          // so it is paired with the lower bound above.
                          EXPECT_LT(ColumnOf(9, "All Prefix data"), 14);
                          EXPECT_GT(ColumnOf(15, "Create Searchfile"), 9);
                          EXPECT_GT(ColumnOf(25, "ESC"), 0);
                          EXPECT_GT(ColumnOf(25, "Previous Menu"), 0);
                        },
                        key::Esc});
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(std::filesystem::exists("$"));
}

// The same key n is used twice: first as the answer to the sort question, later in the main menu
// to open the angle submenu, whose first item is on row 16.
TEST_F(MainMenu, SortSubmenuStaysUntilEscAndTheMainMenuComesBack) {
  WritePrefixFile({"PA"});
  const std::string before = ReadFile("meridan.prf");
  Run({key::Char('S'),
       [] {
         // Sort submenu at row 14, column 15, on top of the main menu.
         const int c = ColumnOf(15, "Sort on Prefix");
         EXPECT_GT(c, 15);
         EXPECT_LT(c, 20);
         EXPECT_GT(ColumnOf(9, "All Prefix data"), 0);
       },
       // The sort asks first; any answer but y leaves the file alone.
       key::Char('P'), key::Char('n'), [] { EXPECT_GT(ColumnOf(15, "Sort on Prefix"), 0); }, key::Esc,
       [] {
         EXPECT_EQ(ColumnOf(15, "Sort on Prefix"), 0);
         EXPECT_GT(ColumnOf(9, "All Prefix data"), 0);
       },
       key::Char('n'), [] { EXPECT_GT(ColumnOf(16, "Calc. Dist./Angl."), 0); }, key::Esc, key::Esc});
  // The sort was refused, so the file must be unchanged down to the byte.
  EXPECT_EQ(ReadFile("meridan.prf"), before);
}

TEST_F(MainMenu, AllPrefixDataListsTheFileAndReturnsToTheMenu) {
  WritePrefixFile({"PA", "DL", "ON"});
  Run({key::Char('A'),
       [] {
         EXPECT_GT(ColumnOf(2, " All Prefix data "), 0);
         // ON is the third and last record written, so finding it here shows that the listing went
         // through to the end of the file.
         EXPECT_EQ(platform::TextAt(6, 11, 2), "ON") << platform::ScreenText();
       },
       key::Esc,
       [] {
         // The blanks around the text belong to the list title and tell it from the menu item of
         // the same words.
         EXPECT_EQ(ColumnOf(2, " All Prefix data "), 0);
         EXPECT_GT(ColumnOf(9, "All Prefix data"), 0);
       },
       key::Esc});
}

// The host's file can be opened for reading only, so a start-up that asked for write access would
// fail here.
TEST_F(MainMenu, StationRecordComesFromAReadOnlyHostFile) {
  common::StationFields fields;
  fields[common::kOwnLocatorField - 1] = "JO22LG";
  // The 128 filler bytes put the record at the offset handed over below; reading from the start of
  // the file would give only x's.
  WriteFile("MERIDAN.DAT", std::string(128, 'x') + common::MakeStationBytes(fields, 1, 2));
  ::chmod("MERIDAN.DAT", 0444);
  common::Common().Items.DataFile = "MERIDAN.DAT";
  common::Common().Items.RecordOffset = 128;
  EXPECT_EQ(Run({key::Esc}), 0);
  EXPECT_EQ(OwnLocator(), "JO22LG");
  EXPECT_EQ(common::Common().DateFormat, 1);
}

TEST_F(MainMenu, CreateSearchFileAsksThenRebuildsWithItsFigures) {
  WritePrefixFile({"PA", "PA0", "K"});
  Run({key::Char('C'),
       [] {
         EXPECT_EQ(ColumnOf(21, "Creating'll take a while Cont.? (y/N)"), 22);
         // The title may be on row 1 or row 2; ColumnOf gives 0 for the row without it, so the sum
         // is positive if either has it.
         EXPECT_GT(ColumnOf(1, " Create searchfile: MERIDAN.PRI ") + ColumnOf(2, " Create searchfile: MERIDAN.PRI "),
                   0);
       },
       key::Char('y'),
       [] {
         EXPECT_EQ(ColumnOf(18, "Clearing searchfile   :  100 %"), 25);
         EXPECT_EQ(ColumnOf(19, "Creating searchfile   :  100 %"), 25);
         EXPECT_GT(ColumnOf(20, " Press any key... "), 0);
         // Column 49 is the first cell of the four-wide figure, the blank before 100.
         EXPECT_EQ(platform::AttrAt(19, 49), 0x47);
       },
       key::Char(' '), [] { EXPECT_EQ(ColumnOf(18, "Clearing searchfile"), 0); }, key::Char('C'), key::Char('n'),
       [] { EXPECT_EQ(ColumnOf(21, "Creating'll take"), 0); }, key::Esc});
  // Records of 14 bytes: 677 heads plus one for each of the three prefixes, 9520 bytes. The
  // second, refused run must not change that.
  EXPECT_EQ(std::filesystem::file_size("meridan.pri"), (677u + 3u) * 14);
  EXPECT_FALSE(dos::IsOpen(1));
  EXPECT_FALSE(dos::IsOpen(5));
}

}  // namespace
