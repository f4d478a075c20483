// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/menus.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "common/startup.h"
#include "common/state.h"
#include "common/tables.h"
#include "prefixedit/actions.h"
#include "prefixedit/editor_state.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/menu.h"

namespace prefixedit {

namespace {
#include <embed/kFieldLines.inc>

int ToInt(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// One submenu until ESC: each choice runs its action and shows the submenu
// again.
void SubMenuLoop(int16_t top, int16_t left, std::string& items, int16_t first, int16_t second) {
  for (;;) {
    int col = left;
    toolkit::PullDownMenu(top, col, "", items);
    if (toolkit::LastKey() == toolkit::lastkey::Esc) {
      toolkit::MenuClose();
      return;
    }
    switch (toolkit::MenuChoice()) {
      case 1: RunAction(first); break;
      case 2: RunAction(second); break;
      default: break;
    }
    toolkit::MenuClose();
  }
}

}  // namespace

MenuItems& Menus() {
  static MenuItems items;
  return items;
}

void BuildMenuItems() {
  MenuItems& m = Menus();
  m.Main = std::string("<A >All Prefix data  ") + "<P >Add Prefix data  " + "<E >Edit Prefix data " +
           "<D >Delete records   " + "<S >Sort Prefixfile  " + "<n >Angle / Distance " + "<C >Create Searchfile";
  m.Sort = std::string("<P >Sort on Prefix ") + "<C >Sort on Country";
  m.Angle = std::string("<C >Calc. Dist./Angl.") + "<D >Delete Dist./Angl.";
}

void PlaceMenus(int hostMenu, int hostRow) {
  EditorState& e = Editor();
  const int m = std::clamp(hostMenu, 1, common::kHostMenuTitles);
  e.MainLeft = int16_t(common::HostMenuColumn[size_t(m)]);
  int top = 4 + hostRow;
  if (7 + top + 1 > 24) top = top - 7 - 3;
  e.MainTop = int16_t(top);
  auto subTop = [](int t) { return 2 + t + 1 > 24 ? t - 2 - 3 : t; };
  e.SortTop = int16_t(subTop(e.MainTop + 6));
  e.AngleTop = int16_t(subTop(e.MainTop + 7));
  int left;
  if (common::HostMenuDirection[size_t(m)] == 1) {
    left = e.MainLeft + 6;
    if (left + 23 > 79) left = e.MainLeft - 6;
  } else {
    left = e.MainLeft - 6;
    if (left < 2) left = e.MainLeft + 6;
  }
  e.SortLeft = e.AngleLeft = int16_t(left);
}

void ReadFieldTable() {
  EditorState& e = Editor();
  e.FieldTableCount = kFieldCount;
  std::string_view lines = kFieldLines;
  for (int i = 1; i <= kFieldCount; ++i) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
    FieldEntry& f = e.Field[size_t(i)];
    f.Row = int16_t(ToInt(line.substr(0, c1)));
    f.Column = int16_t(ToInt(line.substr(c1 + 1, c2 - c1 - 1)));
    f.Mask = std::string(line.substr(c2 + 1));
    f.Text.assign(f.Mask.size(), ' ');
  }
}

void MainMenuLoop() {
  EditorState& e = Editor();
  MenuItems& m = Menus();
  for (;;) {
    toolkit::HelpLine(toolkit::kPreviousMenuHelp);
    int col = e.MainLeft;
    toolkit::PullDownMenu(e.MainTop, col, "", m.Main);
    if (toolkit::LastKey() == toolkit::lastkey::Esc) {
      toolkit::MenuClose();
      common::Common().ReturnText.clear();
      common::ExitPath();
    }
    switch (toolkit::MenuChoice()) {
      case 1: RunAction(kAllPrefixData); break;
      case 2: RunAction(kAddPrefixData); break;
      case 3: RunAction(kEditPrefixData); break;
      case 4: RunAction(kDeleteRecords); break;
      case 5: SubMenuLoop(e.SortTop, e.SortLeft, m.Sort, kSortOnPrefix, kSortOnCountry); break;
      case 6: SubMenuLoop(e.AngleTop, e.AngleLeft, m.Angle, kCalculateDistance, kClearDistance); break;
      case 7: RunAction(kCreateSearchFile); break;
      default: break;
    }
    toolkit::MenuClose();
  }
}

}  // namespace prefixedit
