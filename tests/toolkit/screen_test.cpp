// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/screen.h"
#include "toolkit/keyboard.h"

#include "fixture.h"

namespace {

using namespace toolkit;
using platform::AttrAt;
using platform::TextAt;
using toolkit_test::Cp437;
using toolkit_test::FillPattern;
using toolkit_test::Page;

// Drives the toolkit's box, window, title, print, cursor and scroll calls on a headless machine,
// then reads the cells back from its video memory. Toolkit calls, TextAt and AttrAt count rows and
// columns from 1; CellChar, CellAttr and CursorPosition count from 0. Windows form a stack:
// opening one saves the area under it, and closing takes the topmost and puts that area back, so
// whole-page snapshots from Page() show whether a restore was exact. Loops that need a fresh
// screen for each case call ResetMachine and then InitToolkit, in that order.
class Windows : public toolkit_test::Screen {};

TEST_F(Windows, InitialisationSwitchesBlinkOffAndStartsEmpty) {
  platform::ResetMachine();
  ASSERT_TRUE(platform::BlinkEnabled());
  // An open window, an error and a menu level are left behind on purpose, so the zeros below prove
  // that InitToolkit clears them.
  OpenWindow(2, 2, 5, 10, 0x1F, 1, 0);
  SetToolkitError(3);
  Toolkit().menuLevel = 4;
  InitToolkit();
  EXPECT_FALSE(platform::BlinkEnabled());
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_EQ(ToolkitError(), 0);
  EXPECT_EQ(Toolkit().menuLevel, 0);
  EXPECT_TRUE(MouseInUse());  // the machine's driver answers the reset
}

// The expected text is UTF-8 with | between rows; a dot is an interior cell that must survive the
// drawing.
struct FrameCase {
  int style;
  const char* lines;  // the 4 x 5 frame, row by row
};

TEST_F(Windows, FrameStylesDrawTheirEightCharacters) {
  // Styles outside 1 to 9 fall to the nearest end: -3 looks like 0, a frame of blanks, and 23
  // looks like 9.
  const FrameCase cases[] = {
      {-3, "     | ... | ... |     "}, {0, "     | ... | ... |     "}, {1, "┌───┐|│...│|│...│|└───┘"},
      {2, "╔═══╗|║...║|║...║|╚═══╝"},  {3, "╓───╖|║...║|║...║|╙───╜"}, {4, "╒═══╕|│...│|│...│|╘═══╛"},
      {5, "█▄▄▄█|█...█|█...█|█▀▀▀█"},  {6, "▒▒▒▒▒|▒...▒|▒...▒|▒▒▒▒▒"}, {7, "_____| ... | ... |_____"},
      {8, "╓───┐|║...│|║...│|╚═══╛"},  {9, "┌───╖|│...║|│...║|╘═══╝"}, {23, "┌───╖|│...║|│...║|╘═══╝"},
  };
  for (const FrameCase& c : cases) {
    platform::ResetMachine();
    InitToolkit();
    // The z's lie under the frame, so a blank style must be seen to overwrite them; the dots then
    // mark the interior, columns 11 to 13.
    for (int r = 3; r <= 6; ++r) PrintAt(r, 10, "zzzzz", 0x07);
    for (int r = 4; r <= 5; ++r) PrintAt(r, 11, "...", 0x07);
    DrawBox(3, 10, 4, 5, 0x1E, c.style, 0, 0);
    std::string got;
    for (int r = 3; r <= 6; ++r) got += (r > 3 ? "|" : "") + platform::Cp437ToUtf8(TextAt(r, 10, 5));
    EXPECT_EQ(got, c.lines) << "style " << c.style;
    EXPECT_EQ(AttrAt(3, 10), 0x1E);
    EXPECT_EQ(AttrAt(6, 14), 0x1E);
    EXPECT_EQ(AttrAt(4, 12), 0x07) << "interior not filled";
    EXPECT_EQ(TextAt(3, 9, 1), " ");
    EXPECT_EQ(TextAt(3, 15, 1), " ");
  }
}

TEST_F(Windows, DrawBoxFillClearsTheInteriorInTheBoxAttribute) {
  // The eight x's fill columns 5 to 12, exactly the interior of a box 10 wide at column 4.
  PrintAt(5, 5, "xxxxxxxx", 0x4F);
  DrawBox(4, 4, 3, 10, 0x17, 2, 0, 1);
  EXPECT_EQ(TextAt(5, 4, 10), Cp437("║        ║"));
  for (int c = 4; c <= 13; ++c) EXPECT_EQ(AttrAt(5, c), 0x17) << c;
}

// A box one row high has no inner rows: its bottom line is drawn over its
// top line, on the same row.
TEST_F(Windows, AOneRowBoxShowsItsBottomLine) {
  DrawBox(6, 10, 1, 6, 0x1F, 2, 0, 1);
  EXPECT_EQ(TextAt(6, 10, 6), Cp437("╚════╝"));
  EXPECT_EQ(TextAt(7, 10, 6), "      ") << "nothing below the row";
  // In style 5 the top and bottom lines use different half blocks, so the text shows which line
  // was drawn last.
  DrawBox(8, 10, 1, 6, 0x1F, 5, 0, 1);
  EXPECT_EQ(TextAt(8, 10, 6), Cp437("█▀▀▀▀█"));
}

TEST_F(Windows, DrawBoxWithAttributeZeroTakesTheTopLeftCell) {
  // The box's corner lands on this cell, and its 5Eh must spread to the whole box, filled interior
  // included.
  PrintAt(8, 20, "a", 0x5E);
  DrawBox(8, 20, 3, 6, 0, 1, 0, 1);
  EXPECT_EQ(TextAt(8, 20, 6), Cp437("┌────┐"));
  for (int r = 8; r <= 10; ++r)
    for (int c = 20; c <= 25; ++c) EXPECT_EQ(AttrAt(r, c), 0x5E) << r << "," << c;
}

TEST_F(Windows, ShadowsSetOnlyTheAttributeBelowAndBeside) {
  // Style 1 falls to the left: row 9 from column 8 to 15, and columns 8 and 9 beside the box.
  // Style 2 falls to the right: row 9 from column 12 to 19, and columns 18 and 19.
  struct Case {
    int shadow;
    int bottomFrom;  // first column of the row below the box
    int sideFrom;    // first of the two shadow columns
  };
  // Box at row 5, column 10, 4 rows, 8 columns.
  const Case cases[] = {{1, 8, 8}, {2, 12, 18}};
  for (const Case& c : cases) {
    platform::ResetMachine();
    InitToolkit();
    FillPattern();
    auto before = Page();
    DrawBox(5, 10, 4, 8, 0x70, 1, c.shadow, 1);
    // The scan reaches at least one row and two columns past the box and both shadows, so stray
    // writes are caught too.
    for (int r = 4; r <= 10; ++r)
      for (int col = 6; col <= 21; ++col) {
        bool inBox = r >= 5 && r <= 8 && col >= 10 && col <= 17;
        bool below = r == 9 && col >= c.bottomFrom && col < c.bottomFrom + 8;
        // The side strip starts one row below the box's top and runs through row 9, where it
        // overlaps the bottom strip.
        bool side = r >= 6 && r <= 9 && (col == c.sideFrom || col == c.sideFrom + 1);
        // A cell is two bytes, character then attribute: row 5, column 10 gives (4 * 80 + 9) * 2 =
        // 658, with its attribute at 659.
        size_t at = (size_t(r - 1) * 80 + size_t(col - 1)) * 2;
        if (inBox) continue;
        EXPECT_EQ(platform::CellChar(r - 1, col - 1), before[at])
            << "shadow " << c.shadow << " at " << r << "," << col;
        uint8_t want = below || side ? 0x07 : before[at + 1];
        EXPECT_EQ(AttrAt(r, col), want) << "shadow " << c.shadow << " at " << r << "," << col;
      }
  }
}

TEST_F(Windows, CloseRestoresFrameAndShadowAreaExactly) {
  for (int shadow : {0, 1, 2, 5}) {
    platform::ResetMachine();
    InitToolkit();
    FillPattern();
    auto before = Page();
    OpenWindow(6, 12, 7, 30, 0x1F, 2, shadow);
    // Shows that the window was really drawn; otherwise an unchanged page would pass as a restored
    // one.
    EXPECT_EQ(AttrAt(7, 13), 0x1F);
    EXPECT_EQ(TextAt(6, 12, 1), Cp437("╔"));
    CloseWindow();
    EXPECT_EQ(Page(), before) << "shadow " << shadow;
    EXPECT_EQ(ToolkitError(), 0);
  }
}

TEST_F(Windows, NestedWindowsRestoreInReverseOrder) {
  FillPattern();
  auto bare = Page();
  OpenWindow(3, 3, 10, 40, 0x1F, 1, 2);
  auto withFirst = Page();
  // This window overlaps the first and the next covers the page, so each saved area holds parts of
  // the windows below it and only closing in reverse order gives the right picture.
  OpenWindow(5, 20, 8, 30, 0x4E, 2, 1);
  OpenWindow(1, 1, 25, 80, 0x07, 0, 0);
  CloseWindow();
  CloseWindow();
  EXPECT_EQ(Page(), withFirst);
  CloseWindow();
  EXPECT_EQ(Page(), bare);
  EXPECT_EQ(WindowCount(), 0);
}

TEST_F(Windows, AttributeZeroWindowDrawsNothingButRestores) {
  FillPattern();
  auto before = Page();
  // Unlike DrawBox, which takes attribute 0 from the screen, OpenWindow with 0 leaves frame,
  // interior and shadow undrawn but still saves the area.
  OpenWindow(4, 4, 6, 20, 0, 2, 2);
  EXPECT_EQ(Page(), before);
  EXPECT_EQ(WindowCount(), 1);
  PrintAt(5, 5, "scribbled over", 0x4F);
  // Row 10 is just below the window's rows 4 to 9, so it comes back only if the saved area
  // includes the shadow.
  PrintAt(10, 7, "and the shadow", 0x4F);
  CloseWindow();
  EXPECT_EQ(Page(), before);
}

TEST_F(Windows, FiftyFirstWindowIsRefusedAndTheFiftyStayIntact) {
  FillPattern();
  auto bare = Page();
  // Attributes run from 10h to 41h and so are never 0, which would leave a window undrawn. The
  // last window has column 50 and attribute 41h, the values checked below.
  for (int i = 0; i < 50; ++i) OpenWindow(1 + i % 20, 1 + i, 5, 10, 0x10 + i, 1 + i % 9, i % 3);
  ASSERT_EQ(WindowCount(), 50);
  ASSERT_EQ(ToolkitError(), 0);
  auto full = Page();
  OpenWindow(2, 2, 10, 10, 0x4F, 2, 0);
  EXPECT_EQ(ToolkitError(), err::kStackFull);
  EXPECT_EQ(WindowCount(), 50);
  EXPECT_EQ(Page(), full);
  uint8_t row, col, height, width, attr, shadow;
  WindowRecord(row, col, height, width, attr, shadow);
  EXPECT_EQ(col, 50);
  EXPECT_EQ(attr, 0x10 + 49);
  // Unwinding all fifty shows that the refused call damaged none of the saved areas.
  for (int i = 0; i < 50; ++i) CloseWindow();
  EXPECT_EQ(Page(), bare);
}

TEST_F(Windows, CloseWithNoWindowOpenChangesNothing) {
  FillPattern();
  auto before = Page();
  CloseWindow();
  EXPECT_EQ(ToolkitError(), err::kNothingToClose);
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_EQ(Page(), before);
}

TEST_F(Windows, TitlesSitOnTheFrameLines) {
  struct Case {
    int position;
    int row;  // window at row 5, col 10, 8 rows, 20 columns
    int col;
  };
  // With 14 characters in 20 columns from column 10, left is 10 + 2 = 12, centre 10 + (20 - 14) /
  // 2 = 13 and right 10 + 20 - 2 - 14 = 14. The bottom line is row 5 + 8 - 1 = 12. Position 9 acts
  // as 6, and 0 as 1.
  const Case cases[] = {{1, 5, 12},  {2, 5, 13},  {3, 5, 14},  {4, 12, 12},
                        {5, 12, 13}, {6, 12, 14}, {9, 12, 14}, {0, 5, 12}};
  const std::string title = " Error report ";  // 14 characters
  for (const Case& c : cases) {
    platform::ResetMachine();
    InitToolkit();
    OpenWindow(5, 10, 8, 20, 0x1F, 1, 0);
    WindowTitle(c.position, title, 0x4E);
    EXPECT_EQ(TextAt(c.row, c.col, 14), title) << "position " << c.position;
    EXPECT_EQ(AttrAt(c.row, c.col), 0x4E);
    EXPECT_EQ(AttrAt(c.row, c.col - 1), 0x1F);
    EXPECT_EQ(AttrAt(c.row, c.col + 14), 0x1F);
  }
}

TEST_F(Windows, TitleAndPrintNeedAnOpenWindow) {
  auto before = Page();
  WindowTitle(1, "x", 0x4F);
  EXPECT_EQ(ToolkitError(), err::kNoWindow);
  // Cleared so that the second check sees WindowPrint's own error and not the one WindowTitle
  // left.
  SetToolkitError(0);
  WindowPrint(1, 1, "x");
  EXPECT_EQ(ToolkitError(), err::kNoWindow);
  EXPECT_EQ(Page(), before);
}

TEST_F(Windows, WindowPrintKeepsTheWindowAttributes) {
  OpenWindow(3, 5, 6, 30, 0x1E, 1, 0);
  PrintAt(5, 8, "  ", 0x4F);  // one spot of another colour inside
  // Positions count from the first cell inside the frame: row 3 + 2 = 5, column 5 + 2 = 7.
  WindowPrint(2, 2, "hello");
  EXPECT_EQ(TextAt(5, 7, 5), "hello");
  EXPECT_EQ(AttrAt(5, 7), 0x1E);
  EXPECT_EQ(AttrAt(5, 8), 0x4F);
  EXPECT_EQ(AttrAt(5, 9), 0x4F);
  EXPECT_EQ(AttrAt(5, 10), 0x1E);
}

TEST_F(Windows, WindowRecordDescribesTheTopmostWindow) {
  // The nines show that all six values are written, as zeros, when no window is open.
  uint8_t v[6] = {9, 9, 9, 9, 9, 9};
  WindowRecord(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 6), std::vector<uint8_t>(6, 0));
  OpenWindow(2, 3, 4, 5, 0x17, 1, 2);
  // The record keeps attribute 0 as given, and its last value is the shadow, 1, not the frame
  // style, 3.
  OpenWindow(7, 8, 9, 10, 0, 3, 1);
  WindowRecord(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 6), (std::vector<uint8_t>{7, 8, 9, 10, 0, 1}));
  CloseWindow();
  WindowRecord(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 6), (std::vector<uint8_t>{2, 3, 4, 5, 0x17, 2}));
}

TEST_F(Windows, ReusedSlotSavesTheScreenAnew) {
  // A slot left behind by lowering the count is taken again: its old area
  // must not come back.
  FillPattern();
  OpenWindow(2, 2, 5, 10, 0x1F, 1, 0);
  SetWindowCount(0);
  // The abandoned window is still on the screen here, so it belongs to what the next CloseWindow
  // must bring back.
  auto withStale = Page();
  OpenWindow(2, 2, 5, 10, 0x4E, 2, 0);
  CloseWindow();
  EXPECT_EQ(Page(), withStale);
}

TEST_F(Windows, ShadowAtTheLeftEdgeIsClipped) {
  FillPattern();
  auto before = Page();
  OpenWindow(20, 1, 6, 10, 0x1F, 1, 1);  // shadow would reach columns -1, 0 and row 26
  OpenWindow(1, 75, 3, 6, 0x1F, 1, 2);   // shadow beyond column 80
  // Column 0 of row 21 is the same memory cell as column 80 of row 20, so an unclipped shadow
  // would change it.
  EXPECT_EQ(AttrAt(20, 80), before[(19 * 80 + 79) * 2 + 1]) << "no wrap into the row above";
  CloseWindow();
  CloseWindow();
  EXPECT_EQ(Page(), before);
}

TEST_F(Windows, PrintingWritesCellsAndRunsOnIntoTheNextRow) {
  PrintAt(3, 78, "abcde", 0x4F);
  EXPECT_EQ(TextAt(3, 78, 3), "abc");
  EXPECT_EQ(TextAt(4, 1, 2), "de");
  EXPECT_EQ(AttrAt(4, 2), 0x4F);
  PrintAt(4, 5, "zz", 0x1E);
  // PrintCharsAt writes characters only: column 4 keeps 07h and column 5 the 1Eh set just before.
  PrintCharsAt(4, 4, "XYZ");
  EXPECT_EQ(TextAt(4, 4, 3), "XYZ");
  EXPECT_EQ(AttrAt(4, 4), 0x07);
  EXPECT_EQ(AttrAt(4, 5), 0x1E);
  // The end of the page stops a text.
  auto before = Page();
  PrintAt(25, 79, "1234", 0x70);
  EXPECT_EQ(TextAt(25, 79, 2), "12");
  auto after = Page();
  // Only the last two cells, four bytes, may differ: the "34" is dropped and does not wrap to the
  // top or scroll the page.
  EXPECT_EQ(std::vector<uint8_t>(before.begin(), before.end() - 4),
            std::vector<uint8_t>(after.begin(), after.end() - 4));
}

TEST_F(Windows, SaveAndRestoreAreaCopyCellsRowByRow) {
  FillPattern();
  std::vector<uint8_t> buffer;
  SaveArea(10, 20, 2, 3, buffer);
  // 2 rows of 3 cells at two bytes each make 12 bytes, so the second row starts at byte 6.
  ASSERT_EQ(buffer.size(), 12u);
  EXPECT_EQ(buffer[0], platform::CellChar(9, 19));
  EXPECT_EQ(buffer[1], platform::CellAttr(9, 19));
  EXPECT_EQ(buffer[6], platform::CellChar(10, 19));
  auto before = Page();
  PrintAt(10, 20, "---", 0x70);
  PrintAt(11, 20, "---", 0x70);
  RestoreArea(10, 20, 2, 3, buffer);
  EXPECT_EQ(Page(), before);
}

TEST_F(Windows, GeometryIsReadFromTheBiosDataAreaAtEveryCall) {
  // A 40-column mode: rows run on after 40 cells.
  platform::ResetMachine(40, 25);
  PrintAt(1, 39, "abc", 0x1F);
  EXPECT_EQ(TextAt(2, 1, 1), "c");
  // 43 rows on a VGA come from the rows byte.
  platform::ResetMachine(80, 43);
  InitToolkit();
  EXPECT_EQ(ReadGeometry().rows, 43);
  EXPECT_EQ(ReadGeometry().adapterClass, 4);
  PrintAt(43, 1, "bottom", 0x1F);
  EXPECT_EQ(TextAt(43, 1, 6), "bottom");
  // Monochrome: segment B000h and 25 rows whatever the rows byte says.
  platform::PokeB(platform::kBiosDataSeg, platform::bda::kVideoMode, 7);
  // The mode byte was changed without another InitToolkit, so a geometry kept from before would
  // still say 43 rows.
  Geometry mono = ReadGeometry();
  EXPECT_EQ(mono.segment, platform::kMonoVideoSeg);
  EXPECT_EQ(mono.rows, 25);
  PrintAt(1, 1, "m", 0x07);
  EXPECT_EQ(*platform::MemoryAt(platform::kMonoVideoSeg, 0), 'm');
}

TEST_F(Windows, ThePageStartOffsetsEveryCell) {
  platform::PokeW(platform::kBiosDataSeg, platform::bda::kPageStart, 0x1000);
  PrintAt(2, 3, "p", 0x2A);
  // Row 2, column 3 is cell 80 + 2 = 82, byte 164 (A4h), so with the page start it lies at offset
  // 10A4h.
  const uint8_t* cell = platform::MemoryAt(platform::kColourVideoSeg, uint16_t(0x1000 + (80 + 2) * 2));
  EXPECT_EQ(cell[0], 'p');
  EXPECT_EQ(cell[1], 0x2A);
}

TEST_F(Windows, CursorHelpersUseTheActivePage) {
  SetCursor(12, 34);
  int row = 0, col = 0;
  GetCursor(row, col);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 34);
  // The platform's own call reports the same position counted from 0.
  platform::CursorPosition(row, col);
  EXPECT_EQ(row, 11);
  EXPECT_EQ(col, 33);
  HideCursor();
  EXPECT_FALSE(platform::CursorVisible());
  ShowCursor();
  EXPECT_TRUE(platform::CursorVisible());
}

TEST_F(Windows, ScrollWindowPassesZeroBasedCoordinatesToTheVideoBios) {
  // A page full of # makes the rectangle's edges visible: the checks below look just outside each
  // of its four sides.
  for (int row = 1; row <= 25; ++row) PrintAt(row, 1, std::string(80, '#'), 0x07);
  ScrollWindow(2, 10, 4, 19, 6, 0, 0x1E);  // rows 3..5, columns 11..20 on screen
  EXPECT_EQ(TextAt(3, 11, 10), std::string(10, ' '));
  EXPECT_EQ(AttrAt(5, 20), 0x1E);
  EXPECT_EQ(TextAt(3, 10, 1), "#");
  EXPECT_EQ(TextAt(3, 21, 1), "#");
  EXPECT_EQ(TextAt(2, 11, 10), std::string(10, '#'));
  EXPECT_EQ(TextAt(6, 11, 10), std::string(10, '#'));
}

}  // namespace
