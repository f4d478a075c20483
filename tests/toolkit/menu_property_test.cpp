// SPDX-License-Identifier: GPL-3.0-or-later
// Random menus, nested a few deep, driven by random keys: whatever the
// item strings and keys, every menu returns with the programs' window count
// back, remembers its choice in the string's first character, and the
// MenuClose calls give back the screen exactly.
#include <random>

#include "fixture.h"
#include "toolkit/colours.h"
#include "toolkit/menu.h"

namespace {
using namespace toolkit;
namespace key = platform::key;
// Each round resets the machine, picks a colour scheme, fills the screen with a pattern and keeps
// a copy of it. It then opens one to four menus without closing any, each in its own headless run
// with its own key script. PullDownMenu leaves its menu on the screen, so MenuClose must follow
// once per menu before the page is compared with the copy. The fixed seed makes a failing round
// repeatable.
class MenuProperty : public toolkit_test::Screen {};
TEST_F(MenuProperty, AnyMenusAndKeysRestoreTheScreenAndRememberTheChoice) {
  std::mt19937 rng(1234);
  const uint16_t keys[] = {key::Up,        key::Down,      key::PgUp,       key::PgDn,      key::Left,
                           key::F1,        key::Char(' '), key::Char('+'),  key::Char('-'), key::Char('a'),
                           key::Char('B'), key::Char('x'), key::Char(0x82), key::Tab,       key::Backspace};
  for (int round = 0; round < 1000; ++round) {
    platform::ResetMachine();
    InitToolkit();
    SelectScheme(1 + int(rng() % 5));
    if (rng() % 2) {
      SchemeTable t{};
      GetScheme(t);
      t[9] = int16_t(rng() % 3);
      SetScheme(t);
    }
    toolkit_test::FillPattern();
    auto bare = toolkit_test::Page();
    int levels = 1 + int(rng() % 4);
    std::vector<std::string> menus;
    for (int l = 0; l < levels; ++l) {
      std::string items;
      int n = 1 + int(rng() % 8);
      for (int i = 0; i < n; ++i) {
        // An item is '<', a hot key, an 'x' or a space, '>' and up to 29 letters, such as "<b
        // >open".
        items += '<';
        const char hk[] = "aAbBxX-1 <";
        items += hk[rng() % 10];
        items += (rng() % 4 == 0) ? 'x' : ' ';
        items += '>';
        int len = int(rng() % 30);
        for (int k = 0; k < len; ++k) items += char('a' + rng() % 26);
      }
      // A third of the strings start with a remembered choice from 0 to 11, which may lie beyond
      // the one to eight items present.
      if (rng() % 3 == 0) items[0] = char(rng() % 12);
      menus.push_back(items);
    }
    for (int l = 0; l < levels; ++l) {
      std::vector<platform::ScriptStep> script;
      int nk = int(rng() % 8);
      for (int k = 0; k < nk; ++k) script.push_back(keys[rng() % 15]);
      // Ending on Enter or Esc lets the menu return before the script runs out, so the run's code
      // is 0.
      script.push_back(rng() % 2 ? key::Enter : key::Esc);
      platform::HeadlessFrontEnd fe(script);
      int row = 1 + int(rng() % 15), col = 1 + int(rng() % 80);
      int code = platform::RunHeadless(
          [&] {
            PullDownMenu(row, col, rng() % 2 ? "" : " T ", menus[size_t(l)]);
            return 0;
          },
          fe);
      ASSERT_EQ(code, 0) << round;
      ASSERT_EQ(WindowCount(), 0);
      int c = MenuChoice();
      // This holds after Esc too: the choice is at least 1 however the menu was left.
      ASSERT_GE(c, 1);
      ASSERT_EQ(uint8_t(menus[size_t(l)][0]), c);
      while (platform::KeyboardPending() > 0) WaitKey();
    }
    for (int l = 0; l < levels; ++l) MenuClose();
    ASSERT_EQ(Toolkit().menuLevel, 0);
    ASSERT_EQ(toolkit_test::Page(), bare) << "round " << round;
  }
}
}  // namespace
