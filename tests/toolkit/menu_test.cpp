// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/menu.h"

#include "fixture.h"
#include "toolkit/colours.h"
#include "toolkit/helpline.h"
#include "toolkit/keys.h"

namespace {

using namespace toolkit;
namespace key = platform::key;
using platform::AttrAt;
using platform::ScriptStep;
using platform::TextAt;
using toolkit_test::Cp437;
using toolkit_test::Page;

// Preset 1 as the programs use it: frame 1, window 70h, title 30h, item
// 70h, hot key 74h, bar 0Fh, disabled 78h.
constexpr uint8_t kItem = 0x70, kHot = 0x74, kBar = 0x0F, kDisabled = 0x78, kWindow = 0x70;

const std::string kSeven =
    "<A >All Prefix data  "
    "<P >Add Prefix data  "
    "<E >Edit Prefix data "
    "<D >Delete records   "
    "<S >Sort Prefixfile  "
    "<n >Angle / Distance "
    "<C >Create Searchfile";

void ShadowStyle(int style) {
  SchemeTable t{};
  GetScheme(t);
  t[scheme::kShadow] = int16_t(style);
  SetScheme(t);
}

class Menus : public toolkit_test::Screen {
 protected:
  void SetUp() override {
    toolkit_test::Screen::SetUp();
    SelectScheme(1);
    ShadowStyle(0);
  }

  struct Result {
    int choice, last, col, code;
  };

  // Runs one PullDownMenu with a key script; the menu stays on screen.
  Result Run(int row, int col, std::string& items, std::vector<ScriptStep> keys) {
    platform::HeadlessFrontEnd fe(std::move(keys));
    int c = col;
    int code = platform::RunHeadless(
        [&] {
          PullDownMenu(row, c, "", items);
          return 0;
        },
        fe);
    return {MenuChoice(), LastKey(), c, code};
  }

  // Item i of a menu at (row, col) carries the bar.
  static bool BarOn(int row, int col, int i, int inner) {
    for (int k = 0; k < inner; ++k)
      if (AttrAt(row + i, col + 1 + k) != kBar) return false;
    return true;
  }
};

TEST_F(Menus, SevenItemMenuLooksAsDrawn) {
  HelpLine(25, " ^ESC^-Previous Menu ", 0x70, 0x74);
  std::string items = kSeven;
  Result r = Run(4, 30, items, {key::Down, key::Down, key::Esc});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.choice, 3);
  EXPECT_EQ(r.last, toolkit::lastkey::Esc);
  EXPECT_EQ(items[0], char(3)) << "ESC remembers the bar too";
  EXPECT_EQ(items.substr(1), kSeven.substr(1));
  toolkit_test::ExpectPicture("seven_item_menu");
  // The hardware cursor waits, hidden, on the chosen row.
  int row, col;
  GetCursor(row, col);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 31);
  EXPECT_FALSE(platform::CursorVisible());
}

TEST_F(Menus, SubMenuWithShadowOverAWindowLooksAsDrawn) {
  OpenWindow(1, 1, 24, 80, 0x1F, 2, 0);
  WindowTitle(2, " Prefix list ", 0x1E);
  WindowPrint(2, 3, "Some text of the program under the menus");
  HelpLine(25, " ^ESC^-Previous Menu ", 0x70, 0x74);
  std::string main = kSeven;
  Run(4, 10, main, {key::Char('s')});
  ShadowStyle(2);
  std::string sub = "<F >First item<Sx>Second (off)<- ><L >Last";
  Result r = Run(9, 20, sub, {key::Up});  // the script ends with the menu waiting
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(WindowCount(), 1);
  toolkit_test::ExpectPicture("sub_menu_with_shadow");
}

TEST_F(Menus, ItemsAreDrawnInTheirAttributes) {
  std::string items = "<A >Alpha  <Bx>Beta<- ><c >gamma cab";
  Result r = Run(3, 10, items,
                 {[] {
                    // Row 1: blank in item colour, hot letter, label, fill.
                    EXPECT_EQ(TextAt(4, 10, 13), Cp437("│ Alpha     │"));
                    EXPECT_EQ(TextAt(6, 10, 13), Cp437("│───────────│"));
                  },
                  key::Esc});
  ASSERT_EQ(r.code, 0);
  // Window: 4 items + 2 rows, longest label 9 + 4 columns.
  EXPECT_EQ(TextAt(3, 10, 13), Cp437("┌───────────┐"));
  EXPECT_EQ(TextAt(8, 10, 13), Cp437("└───────────┘"));
  EXPECT_EQ(AttrAt(3, 10), kWindow);
  // Beta is disabled: its label and its hot letter in the disabled colour.
  EXPECT_EQ(AttrAt(5, 11), kItem);
  for (int c = 12; c <= 15; ++c) EXPECT_EQ(AttrAt(5, c), kDisabled) << c;
  EXPECT_EQ(AttrAt(5, 16), kItem);
  // Separator: a line across the inner width in the window colour.
  EXPECT_EQ(TextAt(6, 11, 11), std::string(11, '\xC4'));
  for (int c = 11; c <= 21; ++c) EXPECT_EQ(AttrAt(6, c), kWindow);
  // gamma: the first exact-case "c" of the label is highlighted, not "g".
  EXPECT_EQ(TextAt(7, 12, 9), "gamma cab");
  EXPECT_EQ(AttrAt(7, 12), kItem);
  EXPECT_EQ(AttrAt(7, 18), kHot);
  EXPECT_EQ(AttrAt(7, 20), kItem);
}

TEST_F(Menus, HotKeyChoosesItemSixAndEndsWithEnter) {
  for (uint16_t pressed : {key::Char('n'), key::Char('N')}) {
    platform::ResetMachine();
    InitToolkit();
    SelectScheme(1);
    ShadowStyle(0);
    std::string items = kSeven;
    Result r = Run(4, 30, items,
                   {[] {
                      // The n of "Angle" is the highlighted letter.
                      EXPECT_EQ(TextAt(10, 32, 5), "Angle");
                      EXPECT_EQ(AttrAt(10, 32), kItem);
                      EXPECT_EQ(AttrAt(10, 33), kHot);
                      EXPECT_EQ(AttrAt(10, 34), kItem);
                    },
                    pressed});
    ASSERT_EQ(r.code, 0) << "the hot key alone ends the menu";
    EXPECT_EQ(r.choice, 6);
    EXPECT_EQ(r.last, toolkit::lastkey::Enter);
    EXPECT_EQ(items[0], char(6));
    EXPECT_TRUE(BarOn(4, 30, 6, 19));
    EXPECT_EQ(platform::KeyboardPending(), 0);
  }
}

TEST_F(Menus, TheBarStartsWhereItWasLeft) {
  std::string items = kSeven;
  ASSERT_EQ(Run(4, 30, items, {key::Down, key::Down, key::Down, key::Enter}).choice, 4);
  MenuClose();
  Result r = Run(4, 30, items, {[] { EXPECT_TRUE(BarOn(4, 30, 4, 19)); }, key::Down, key::Enter});
  EXPECT_EQ(r.choice, 5);
  EXPECT_EQ(r.last, toolkit::lastkey::Enter);
  MenuClose();
  // Codes 0 and above the item count start on item 1.
  for (char first : {char(0), char(8), '<'}) {
    items[0] = first;
    EXPECT_EQ(Run(4, 30, items, {key::Enter}).choice, 1) << int(first);
    MenuClose();
  }
}

struct KeyCase {
  const char* name;
  const char* items;
  int start;  // remembered item
  std::vector<uint16_t> keys;
  int choice;
};

TEST_F(Menus, KeysMoveTheBarOverEnabledItemsOnly) {
  const std::string five = "<A >One<B >Two<C >Three<D >Four<E >Five";
  const std::string holes = "<Ax>One<B >Two<- >sep<C >Four<Dx>Five";
  const KeyCase cases[] = {
      {"down", five.c_str(), 1, {key::Down, key::Down}, 3},
      {"blank and plus go down", five.c_str(), 1, {key::Char(' '), key::Char('+')}, 3},
      {"up wraps to the last", five.c_str(), 1, {key::Up}, 5},
      {"minus goes up", five.c_str(), 3, {key::Char('-')}, 2},
      {"down wraps to the first", five.c_str(), 5, {key::Down}, 1},
      {"pgdn", five.c_str(), 2, {key::PgDn}, 5},
      {"pgup", five.c_str(), 4, {key::PgUp}, 1},
      {"down skips separator", holes.c_str(), 2, {key::Down}, 4},
      {"down wraps past disabled ends", holes.c_str(), 4, {key::Down}, 2},
      {"up wraps past disabled ends", holes.c_str(), 2, {key::Up}, 4},
      {"pgup to first enabled", holes.c_str(), 4, {key::PgUp}, 2},
      {"pgdn to last enabled", holes.c_str(), 2, {key::PgDn}, 4},
      {"other keys ignored",
       five.c_str(),
       2,
       {key::Left, key::Right, key::Home, key::End, key::F1, 0x1E00 /* Alt+A */, key::Tab},
       2},
  };
  for (const KeyCase& c : cases) {
    std::string items = c.items;
    items[0] = char(c.start);
    std::vector<ScriptStep> script(c.keys.begin(), c.keys.end());
    script.push_back(key::Enter);
    Result r = Run(2, 2, items, script);
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_EQ(r.choice, c.choice) << c.name;
    EXPECT_EQ(r.last, toolkit::lastkey::Enter) << c.name << ": only the ENTER ended the menu";
    MenuClose();
  }
}

TEST_F(Menus, HotKeysFindTheFirstEnabledItemWithCaseFallback) {
  const KeyCase cases[] = {
      {"exact case first", "<n >lower<N >upper", 1, {key::Char('N')}, 2},
      {"exact lower", "<n >lower<N >upper", 2, {key::Char('n')}, 1},
      {"lower finds upper", "<A >Alpha<B >Beta", 1, {key::Char('b')}, 2},
      {"upper finds lower", "<a >alpha<b >beta", 1, {key::Char('B')}, 2},
      {"first of two", "<X >one<Y >two<Y >three", 1, {key::Char('y')}, 2},
      {"disabled hot key is dead", "<A >Alpha<Bx>Beta<C >Gamma", 1, {key::Char('b'), key::Char('B')}, 0},
      {"below 41h no fallback", "<A >Alpha<` >tick", 1, {key::Char('@')}, 0},
      {"60h goes up to 80h", "<A >Alpha<@ >at", 1, {key::Char('`')}, 0},
      {"61h goes down to 41h", "<A >Alpha<B >Beta", 2, {key::Char('a')}, 1},
      {"digits", "<1 >First<2 >Second", 1, {key::Char('2')}, 2},
      {"keypad character is no hot key", "<A >Alpha<b >beta", 1, {key::Char(0x82)}, 0},
  };
  for (const KeyCase& c : cases) {
    std::string items = c.items;
    items[0] = char(c.start);
    std::vector<ScriptStep> script(c.keys.begin(), c.keys.end());
    script.push_back(key::Esc);
    Result r = Run(2, 2, items, script);
    EXPECT_EQ(r.code, 0) << c.name;
    if (c.choice == 0) {
      EXPECT_EQ(r.last, toolkit::lastkey::Esc) << c.name << ": no key matched, ESC ended it";
      EXPECT_EQ(r.choice, c.start) << c.name;
    } else {
      EXPECT_EQ(r.last, toolkit::lastkey::Enter) << c.name;
      EXPECT_EQ(r.choice, c.choice) << c.name;
      // The ESC after a hot key was never read: the ENTER replaced it.
    }
    MenuClose();
    while (platform::KeyboardPending() > 0) WaitKey();
  }
}

TEST_F(Menus, AHotKeyReplacesWhatWasWaiting) {
  std::string items = "<A >Alpha<B >Beta<C >Gamma";
  Result r = Run(2, 2, items,
                 {[] {
                    platform::KeyboardPut(key::Char('c'));
                    platform::KeyboardPut(key::Esc);
                  },
                  key::Char('a')});
  // The ESC typed ahead is gone; the ENTER ended the menu on Gamma.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.choice, 3);
  EXPECT_EQ(r.last, toolkit::lastkey::Enter);
}

TEST_F(Menus, TheMenuIsMovedLeftToFitTheScreen) {
  struct Case {
    int shadow, col, placed;
  };
  // Longest label 17 characters, 80 columns.
  // Only style 2 reserves the two shadow columns; 3 draws no shadow.
  const Case cases[] = {{0, 70, 59}, {0, 59, 59}, {0, 10, 10}, {2, 70, 57}, {1, 70, 59}, {3, 70, 59}};
  for (const Case& c : cases) {
    ShadowStyle(c.shadow);
    std::string items = kSeven;
    Result r = Run(4, c.col, items, {key::Esc});
    EXPECT_EQ(r.col, c.placed) << "shadow " << c.shadow << " col " << c.col;
    EXPECT_EQ(TextAt(4, c.placed, 1), Cp437("┌"));
    MenuClose();
  }
}

TEST_F(Menus, MenuCloseRestoresTheScreenAndLeavesProgramWindows) {
  toolkit_test::FillPattern();
  auto bare = Page();
  OpenWindow(2, 2, 20, 60, 0x1F, 2, 0);
  auto withWindow = Page();
  std::string main = kSeven, sub = "<X >Extra<Y >Yonder";
  Run(4, 30, main, {key::Enter});
  EXPECT_EQ(WindowCount(), 1) << "menus work in their own slots";
  uint8_t row, col, height, width, attr, shadow;
  WindowRecord(row, col, height, width, attr, shadow);
  EXPECT_EQ(attr, 0x1F);
  Run(8, 40, sub, {key::Enter});
  EXPECT_EQ(Toolkit().menuLevel, 2);
  EXPECT_EQ(Toolkit().window[41].col, 30) << "level 1 in entry 42";
  EXPECT_EQ(Toolkit().window[42].col, 40) << "level 2 in entry 43";
  MenuClose();
  MenuClose();
  EXPECT_EQ(Page(), withWindow);
  EXPECT_EQ(WindowCount(), 1);
  CloseWindow();
  EXPECT_EQ(Page(), bare);
  EXPECT_EQ(ToolkitError(), 0);
}

TEST_F(Menus, MenuCloseWithNoMenuOpenChangesNothing) {
  toolkit_test::FillPattern();
  OpenWindow(5, 5, 5, 5, 0x1F, 1, 0);
  auto before = Page();
  MenuClose();
  EXPECT_EQ(Page(), before);
  EXPECT_EQ(WindowCount(), 1);
  EXPECT_EQ(Toolkit().menuLevel, 0);
  EXPECT_EQ(ToolkitError(), 0);
}

TEST_F(Menus, ShownAgainWithoutCloseRedrawsInPlace) {
  toolkit_test::FillPattern();
  auto bare = Page();
  std::string items = kSeven;
  Run(4, 30, items, {key::Down, key::Enter});
  Toolkit().menuLevel = 0;  // as a caller that forgot MenuClose at this level
  Run(4, 30, items, {[] { EXPECT_TRUE(BarOn(4, 30, 2, 19)); }, key::Enter});
  EXPECT_EQ(Toolkit().menuLevel, 1);
  MenuClose();
  EXPECT_EQ(Page(), bare) << "the first background comes back";
}

TEST_F(Menus, EmptyItemStringDoesNothing) {
  auto before = Page();
  std::string items;
  Result r = Run(4, 30, items, {});
  EXPECT_EQ(r.code, 0) << "no key was read";
  EXPECT_EQ(Toolkit().menuLevel, 0);
  EXPECT_EQ(Page(), before);
}

TEST_F(Menus, NestingStopsAtTenLevels) {
  toolkit_test::FillPattern();
  auto bare = Page();
  std::vector<std::string> menus(11, "<A >Alpha<B >Beta");
  for (int level = 1; level <= 9; ++level) {
    Result r = Run(level, level * 3, menus[size_t(level - 1)], {key::Enter});
    ASSERT_EQ(r.code, 0) << level;
    EXPECT_EQ(ToolkitError(), 0) << level;
  }
  auto nine = Page();
  // Level 10 has no window entry left: nothing is drawn, no key is read.
  Result ten = Run(10, 30, menus[9], {});
  EXPECT_EQ(ten.code, 0);
  EXPECT_EQ(ToolkitError(), err::kStackFull);
  EXPECT_EQ(Page(), nine);
  SetToolkitError(0);
  Result eleven = Run(11, 33, menus[10], {});
  EXPECT_EQ(eleven.code, 0);
  EXPECT_EQ(ToolkitError(), err::kMenusTooDeep);
  EXPECT_EQ(Page(), nine);
  EXPECT_EQ(WindowCount(), 0);
  // Every PullDownMenu gets its MenuClose.
  for (int i = 0; i < 11; ++i) MenuClose();
  EXPECT_EQ(Toolkit().menuLevel, 0);
  EXPECT_EQ(Page(), bare);
}

// A scheme whose bytes are all different shows which byte each part of a
// menu is drawn with (in preset 1 frame, items and title share values).
TEST_F(Menus, EveryPartOfAMenuTakesItsOwnSchemeByte) {
  SchemeTable t{};
  GetScheme(t);
  const uint8_t window = 0x1E, title = 0x2D, item = 0x3C, hot = 0x4B, bar = 0x5A, disabled = 0x69;
  t[scheme::kWindowAttr] = window;
  t[scheme::kTitleAttr] = title;
  t[scheme::kItemAttr] = item;
  t[scheme::kHotKeyAttr] = hot;
  t[scheme::kBarAttr] = bar;
  t[scheme::kDisabledAttr] = disabled;
  SetScheme(t);
  // At (5, 20): frame rows 5..10, columns 20..32 (longest label 9); items
  // on rows 6..9; after Down the bar is on Gamma.
  std::string items = "<A >Alpha<Bx>Beta<- ><G >Gamma cab";
  struct Cell {
    const char* what;
    int row, col;
    uint8_t attr;
  };
  const Cell cells[] = {
      {"top frame", 5, 20, window},
      {"title", 5, 25, title},
      {"left side", 6, 20, window},
      {"right side", 8, 32, window},
      {"bottom frame", 10, 26, window},
      {"blank before Alpha", 6, 21, item},
      {"hot letter A", 6, 22, hot},
      {"rest of Alpha", 6, 23, item},
      {"fill after Alpha", 6, 31, item},
      {"blank before Beta", 7, 21, item},
      {"disabled Beta, its B too", 7, 22, disabled},
      {"fill after Beta", 7, 31, item},
      {"separator line", 8, 21, window},
      {"separator end", 8, 31, window},
      {"bar on Gamma", 9, 21, bar},
      {"bar end", 9, 31, bar},
  };
  auto check = [&] {
    for (const Cell& c : cells) EXPECT_EQ(AttrAt(c.row, c.col), c.attr) << c.what;
    EXPECT_EQ(TextAt(5, 25, 3), " T ");
  };
  int col = 20;
  platform::HeadlessFrontEnd fe({key::Down, check, key::Enter});
  int code = platform::RunHeadless(
      [&] {
        PullDownMenu(5, col, " T ", items);
        return 0;
      },
      fe);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(MenuChoice(), 4) << "Down skips the disabled item and the separator";
}

// The programs show their main menu again after every action: a menu
// closed and shown again saves the screen anew, so each MenuClose gives
// back exactly what was there.
TEST_F(Menus, AMenuShownAgainAfterMenuCloseRestoresTheScreenEachTime) {
  toolkit_test::FillPattern();
  auto bare = Page();
  std::string main = kSeven, sub = "<X >Extra<Y >Yonder";
  for (int round = 0; round < 3; ++round) {
    Run(4, 30, main, {key::Enter});
    Run(8, 40, sub, {key::Enter});
    MenuClose();
    MenuClose();
    EXPECT_EQ(Page(), bare) << "round " << round;
    EXPECT_EQ(Toolkit().menuLevel, 0);
  }
}

// Shown again at its level without MenuClose, the menu's title still goes
// on its own frame line.
TEST_F(Menus, ATitleShownAgainWithoutCloseSitsOnTheMenuFrame) {
  std::string items = kSeven;
  int col = 30;
  platform::HeadlessFrontEnd first({key::Enter});
  platform::RunHeadless(
      [&] {
        PullDownMenu(4, col, " T ", items);
        return 0;
      },
      first);
  Toolkit().menuLevel = 0;  // as a caller that forgot MenuClose at this level
  PrintAt(4, 38, "xxx", 0x07);
  platform::HeadlessFrontEnd again({key::Enter});
  platform::RunHeadless(
      [&] {
        PullDownMenu(4, col, " T ", items);
        return 0;
      },
      again);
  // Width 21: the title starts at 30 + 10 - 1.
  EXPECT_EQ(TextAt(4, 39, 3), " T ");
  EXPECT_EQ(AttrAt(4, 40), 0x30) << "preset 1 title attribute";
  EXPECT_EQ(WindowCount(), 0);
  MenuClose();
}

}  // namespace
