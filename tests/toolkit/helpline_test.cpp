// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/helpline.h"

#include "fixture.h"

namespace {

using namespace toolkit;
using platform::AttrAt;
using platform::TextAt;

// Checks how HelpLine writes a text into one screen row, its carets switching between a normal and
// a highlight attribute, and pads the rest with blanks. The tests read characters and attributes
// back from the screen and watch the neighbouring row for stray writes. Tests that loop or need
// another width reset the machine first and then the toolkit.
class HelpLines : public toolkit_test::Screen {};

// The row as text plus one letter per cell: n = normal, h = highlight.
std::string Colours(int row, uint8_t normal, uint8_t highlight) {
  std::string s;
  for (int c = 1; c <= platform::ScreenColumns(); ++c) {
    uint8_t a = AttrAt(row, c);
    // Normal is compared first; a cell with neither attribute becomes '?', which matches no
    // expected string.
    s += a == normal ? 'n' : a == highlight ? 'h' : '?';
  }
  return s;
}

TEST_F(HelpLines, CaretsSwitchColourAndTheRowIsPadded) {
  struct Case {
    const char* text;
    const char* shown;    // start of the row
    const char* colours;  // start of the row; the rest must be normal blanks
  };
  // A caret takes no cell. In the fourth case the middle pair switches the highlight off and on
  // again with nothing between, so F1 and F2 give four h in a row.
  const Case cases[] = {
      {" ^ESC^-Previous Menu ", " ESC-Previous Menu ", "nhhhnnnnnnnnnnnnnnnn"},
      {"abc^de", "abcde ", "nnnhhn"},  // unmatched caret: padding still normal
      {"a^^b", "ab ", "nnn"},          // doubled caret shows nothing
      {"^F1^^F2^", "F1F2 ", "hhhhn"},
      {"", " ", "n"},
  };
  for (const Case& c : cases) {
    platform::ResetMachine();
    InitToolkit();
    // The pattern's characters run from '!' to 'z', so a blank found after the text must have been
    // written by HelpLine.
    toolkit_test::FillPattern();
    std::string above = platform::RowBytes(24);
    HelpLine(25, c.text, 0x70, 0x74);
    std::string row = TextAt(25, 1, 80);
    size_t shown = std::string(c.shown).size();
    EXPECT_EQ(row.substr(0, shown), c.shown) << c.text;
    EXPECT_EQ(row.substr(shown), std::string(80 - shown, ' ')) << c.text;
    std::string colours = Colours(25, 0x70, 0x74);
    size_t n = std::string(c.colours).size();
    EXPECT_EQ(colours.substr(0, n), c.colours) << c.text;
    EXPECT_EQ(colours.substr(n), std::string(80 - n, 'n')) << c.text;
    EXPECT_EQ(platform::RowBytes(24), above) << c.text;
  }
}

TEST_F(HelpLines, AttributesOfThePreviousCallServeWhenBothAreZero) {
  // Before any call the remembered pair is 74h normal, 70h highlight.
  HelpLine(25, "a^b^", 0, 0);
  EXPECT_EQ(AttrAt(25, 1), 0x74);
  EXPECT_EQ(AttrAt(25, 2), 0x70);
  EXPECT_EQ(AttrAt(25, 3), 0x74);
  HelpLine(25, "a^b^", 0x1E, 0x4F);
  // Another row with both attributes zero must take the pair from the row 25 call; column 80 shows
  // that the padding uses it too.
  HelpLine(24, "c^d^", 0, 0);
  EXPECT_EQ(AttrAt(24, 1), 0x1E);
  EXPECT_EQ(AttrAt(24, 2), 0x4F);
  EXPECT_EQ(AttrAt(24, 80), 0x1E);
  // Only both zero means "as before": one zero is an attribute.
  HelpLine(23, "e^f^", 0, 0x4F);
  EXPECT_EQ(AttrAt(23, 1), 0x00);
  // The call before left 00h as the normal attribute, so text and padding are now 00h, not the
  // older 1Eh.
  HelpLine(22, "g", 0, 0);
  EXPECT_EQ(AttrAt(22, 1), 0x00);
  EXPECT_EQ(AttrAt(22, 2), 0x00);
}

TEST_F(HelpLines, ShowsArrowCharactersAndLeavesTheCursor) {
  platform::ResetMachine(80, 25);
  InitToolkit();
  SetCursor(3, 4);
  std::string text = "^PgUp/PgDn^-Previous/Next page  ^\x18+\x19^-Menuline ";
  HelpLine(25, text, 0x70, 0x74);
  EXPECT_EQ(TextAt(25, 1, 34), "PgUp/PgDn-Previous/Next page  \x18+\x19-");
  // Thirty visible characters come before the arrows: 9 highlighted, then 21 normal. Column 31 is
  // therefore the up arrow and column 34 the dash after the closing caret.
  EXPECT_EQ(AttrAt(25, 31), 0x74);
  EXPECT_EQ(AttrAt(25, 34), 0x70);
  int row, col;
  GetCursor(row, col);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 4);
}

TEST_F(HelpLines, TheRowWidthComesFromTheScreen) {
  platform::ResetMachine(40, 25);
  InitToolkit();
  toolkit_test::FillPattern();
  // With 40 columns, padding to a fixed 80 would spill into row 25, so its first cells are kept
  // for comparison.
  std::string next = platform::RowBytes(25).substr(0, 5);
  HelpLine(24, "^ESC^-Menu", 0x70, 0x74);
  EXPECT_EQ(TextAt(24, 1, 40), "ESC-Menu" + std::string(32, ' '));
  EXPECT_EQ(AttrAt(24, 40), 0x70);
  EXPECT_EQ(TextAt(25, 1, 5), next);
}

TEST_F(HelpLines, TextsAroundTheRowWidth) {
  for (int visible : {78, 79, 80}) {
    platform::ResetMachine();
    InitToolkit();
    toolkit_test::FillPattern();
    std::string next = platform::RowBytes(24);
    // The K is one visible character and dots make up the others: 78 gives 77 dots and two blanks
    // of padding, while 80 leaves nothing to pad.
    HelpLine(23, "^K^" + std::string(size_t(visible - 1), '.'), 0x70, 0x74);
    EXPECT_EQ(TextAt(23, 1, 80), "K" + std::string(size_t(visible - 1), '.') + std::string(size_t(80 - visible), ' '))
        << visible;
    EXPECT_EQ(AttrAt(23, 80), 0x70) << visible;
    EXPECT_EQ(platform::RowBytes(24), next) << visible;
  }
}

TEST_F(HelpLines, AnOverlongTextRunsOnIntoTheNextRow) {
  std::string text = "^K^" + std::string(84, '.');  // 85 visible characters
  HelpLine(23, text, 0x70, 0x74);
  // Of the 85 characters, 80 fill row 23 and the last five land in columns 1 to 5 of row 24.
  // Column 6 must keep its blank and 07h from the reset screen.
  EXPECT_EQ(TextAt(23, 1, 2), "K.");
  EXPECT_EQ(TextAt(24, 1, 5), ".....");
  EXPECT_EQ(AttrAt(24, 5), 0x70);
  EXPECT_EQ(TextAt(24, 6, 1), " ") << "no padding after an overlong text";
  EXPECT_EQ(AttrAt(24, 6), 0x07);
}

}  // namespace
