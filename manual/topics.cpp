// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/topics.h"

#include <string>
#include <string_view>

#include "common/placement.h"
#include "common/startup.h"
#include "common/state.h"
#include "common/tables.h"
#include "manual/chapters.h"
#include "manual/output.h"
#include "manual/state.h"
#include "manual/texts.h"
#include "manual/viewer.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/menu.h"

namespace manual {
namespace {

constexpr std::string_view kMainItems[kTopicGroups] = {
    "<G >General info      ", "<M >Make connection   ", "<Q >Process QSL       ",
    "<S >Settings          ", "<f >Logbook files     ", "<P >Print u. manual   ",
};

struct OutputItem {
  std::string_view item;
  int target;
};
constexpr OutputItem kOutputMenu[] = {
    {"<G >To USERSMAN.TXT", kTargetFile},
    {"<1 >To Printer LPT1", kTargetLpt1},
    {"<2 >To Printer LPT2", kTargetLpt2},
    {"<3 >To Printer LPT3", kTargetLpt3},
};
constexpr int kOutputGroup = 6;

// The chapter items of main item k (1..5); empty for the output menu.
struct Group {
  const ChapterItem* items;
  int count;
};
Group ChapterGroup(int k) {
  switch (k) {
    case 1: return {kGeneralInfo.data(), int(kGeneralInfo.size())};
    case 2: return {kMakeConnection.data(), int(kMakeConnection.size())};
    case 3: return {kProcessQsl.data(), int(kProcessQsl.size())};
    case 4: return {kSettings.data(), int(kSettings.size())};
    case 5: return {kLogbookFiles.data(), int(kLogbookFiles.size())};
    default: return {nullptr, 0};
  }
}

int ItemCount(int k) { return k == kOutputGroup ? int(std::size(kOutputMenu)) : ChapterGroup(k).count; }

// The host's tables have seven entries; the hand-over check refuses other
// indexes before the program gets here.
int HostColumn(int m) { return (m >= 1 && m <= common::kHostMenuTitles) ? common::HostMenuColumn[size_t(m)] : 0; }
int HostDirection(int m) {
  return (m >= 1 && m <= common::kHostMenuTitles) ? common::HostMenuDirection[size_t(m)] : 1;
}

void SecondLevel(int k) {
  ViewerState& v = Viewer();
  for (;;) {
    int col = v.groupCol[k - 1];
    toolkit::PullDownMenu(v.groupRow[k - 1], col, "", v.groupItems[k - 1]);
    v.groupCol[k - 1] = int16_t(col);
    if (toolkit::LastKey() == toolkit::lastkey::Esc) {
      toolkit::MenuClose();
      return;
    }
    int j = toolkit::MenuChoice();
    if (k == kOutputGroup) {
      if (j >= 1 && j <= int(std::size(kOutputMenu))) WriteManual(kOutputMenu[j - 1].target);
    } else {
      Group g = ChapterGroup(k);
      if (j >= 1 && j <= g.count) ShowChapter(std::string(g.items[j - 1].key));
    }
    toolkit::MenuClose();
  }
}

}  // namespace

void BuildTopicMenus() {
  ViewerState& v = Viewer();
  v.mainItems.clear();
  for (auto item : kMainItems) v.mainItems += item;
  for (int k = 1; k <= kTopicGroups; ++k) {
    std::string& s = v.groupItems[k - 1];
    s.clear();
    if (k == kOutputGroup) {
      for (const auto& o : kOutputMenu) s += o.item;
    } else {
      Group g = ChapterGroup(k);
      for (int j = 0; j < g.count; ++j) s += g.items[j].item;
    }
  }
}

void PlaceTopicMenus(int m, int r) {
  ViewerState& v = Viewer();
  const int row = common::PullDownTop(4 + r, kTopicGroups);
  const int c = HostColumn(m);
  v.mainRow = int16_t(row);
  v.mainCol = int16_t(c);

  int col;
  if (HostDirection(m) == 1) {
    col = c + 6;
    if (c + 6 + 23 > 79) col = c - 6;
  } else {
    col = c - 6;
    if (col < 2) col = c + 6;
  }
  for (int k = 1; k <= kTopicGroups; ++k) {
    v.groupRow[k - 1] = int16_t(common::PullDownTop(row + k + 1, ItemCount(k)));
    v.groupCol[k - 1] = int16_t(col);
  }
}

void RunTopicMenus() {
  ViewerState& v = Viewer();
  for (;;) {
    toolkit::HelpLine(toolkit::kPreviousMenuHelp);
    int col = v.mainCol;
    toolkit::PullDownMenu(v.mainRow, col, "", v.mainItems);
    v.mainCol = int16_t(col);
    if (toolkit::LastKey() == toolkit::lastkey::Esc) {
      toolkit::MenuClose();
      common::Common().ReturnText.clear();
      common::ExitPath();
    }
    int k = toolkit::MenuChoice();
    if (k >= 1 && k <= kTopicGroups) SecondLevel(k);
    toolkit::MenuClose();
  }
}

}  // namespace manual
