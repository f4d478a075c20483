// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_screen.h"

#include "common/station_file.h"
#include "host/launch.h"
#include "platform/machine/machine.h"
#include "platform/os/cp437.h"
#include "toolkit/colours.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/menu.h"
#include "toolkit/screen.h"

namespace host {
namespace {

constexpr int kHeaderAttr = 0x1F;
constexpr int kBarAttr = 0x70;
constexpr int kBarHotAttr = 0x74;
constexpr int kBarSelectedAttr = 0x0F;
constexpr int kDeskAttr = 0x17;
constexpr char kDeskChar = '\xB1';
constexpr int kMessageAttr = 0x1E;

namespace key = toolkit::key;
using toolkit::KeyString;

const std::vector<HostItem> kItems[8] = {
    {},
    {{"<E*>Enter QSO's     ", nullptr},
     {"<W*>Watch logbook   ", nullptr},
     {"<S*>Search call     ", nullptr},
     {"<P*>Print logbook   ", nullptr}},
    {{"<B*>Backup          ", nullptr}, {"<R*>Restore         ", nullptr}, {"<P >Prefix list     ", "MRDN_E02"}},
    {{"<S*>Station data    ", nullptr}, {"<C*>Colours         ", nullptr}, {"<P*>Printer         ", nullptr}},
    {{"<D*>Distance/angle  ", nullptr}, {"<P >Prefix list     ", "MRDN_E02"}},
    {{"<P >Prefix list     ", "MRDN_E02"}, {"<D*>DOS shell       ", nullptr}},
    {{"<U >Users manual    ", "MRDN_E01"}, {"<A*>About MERIDAN   ", nullptr}},
    {{"<Q >Quit MERIDAN    ", kQuit}},
};

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void DrawHeader() {
  HostState& h = Host();
  std::string left = " MERIDAN  radio amateur logbook";
  std::string right;
  if (!h.Message.empty()) {
    right = h.Message;
  } else if (h.HaveStation) {
    right = Trim(h.Station[0]) + "  " + Trim(h.Station[common::kOwnLocatorField - 1]);
  } else {
    right = "no station: run  meridan setup";
  }
  std::string line = left;
  int pad = 80 - int(left.size()) - int(right.size()) - 1;
  line += std::string(size_t(pad > 1 ? pad : 1), ' ') + right + " ";
  line.resize(80, ' ');
  toolkit::PrintAt(kHeaderRow, 1, line, h.Message.empty() ? kHeaderAttr : kMessageAttr);
}

void DrawBar() {
  HostState& h = Host();
  toolkit::PrintAt(kBarRow, 1, std::string(80, ' '), kBarAttr);
  for (int t = 1; t <= common::kHostMenuTitles; ++t) {
    std::string title(common::HostMenuTitle[size_t(t)]);
    int col = kTitleColumn[size_t(t)];
    bool selected = t == h.Selected;
    toolkit::PrintAt(kBarRow, col - 1, " " + title + " ", selected ? kBarSelectedAttr : kBarAttr);
    if (!selected) toolkit::PrintAt(kBarRow, col, title.substr(0, 1), kBarHotAttr);
  }
}

void DrawHelp(bool pullDown) {
  const std::string arrows = platform::Utf8ToCp437("←→");
  toolkit::HelpLine(pullDown
                        ? " ^ESC^-Menu bar  ^ENTER^-Choose  ^letter^-Choose item "
                        : " ^ESC^/^End^-Leave MERIDAN  ^" + arrows + "^-Menu  ^ENTER^-Open  ^letter^-Open menu ");
}

// The pull-down of the selected title until ESC; options chosen in it run
// on top of it. false when the user chose to quit.
bool RunPullDown() {
  HostState& h = Host();
  const int title = h.Selected;
  for (;;) {
    DrawHelp(true);
    int col = common::HostMenuColumn[size_t(title)];
    toolkit::PullDownMenu(kPullDownRow, col, "", h.Items[size_t(title)]);
    if (toolkit::LastKey() == toolkit::lastkey::Esc) {
      toolkit::MenuClose();
      return true;
    }
    int choice = toolkit::MenuChoice();
    const std::vector<HostItem>& items = HostItems(title);
    const char* program = choice >= 1 && choice <= int(items.size()) ? items[size_t(choice - 1)].Program : nullptr;
    if (program == kQuit) {
      toolkit::MenuClose();
      return false;
    }
    if (program) {
      LaunchResult r = LaunchOption(program, title, choice, true);
      if (!r.Started) {
        h.Message = r.Messages;
      } else if (r.HandOverLeft || r.Status != 0) {
        std::string why = r.Messages;
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        if (why.find('\n') != std::string::npos) why = why.substr(why.rfind('\n') + 1);
        h.Message =
            std::string(program) + " ended (" + std::to_string(r.Status) + ")" + (why.empty() ? "" : ": " + why);
      } else if (!r.Returned.empty()) {
        h.Message = std::string(program) + ": " + r.Returned;
      }
      LoadStation();  // an option may have changed what the host shows
      DrawHeader();
    }
    toolkit::MenuClose();
  }
}

}  // namespace

const std::vector<HostItem>& HostItems(int title) {
  static const std::vector<HostItem> none;
  return title >= 1 && title <= common::kHostMenuTitles ? kItems[title] : none;
}

HostState& Host() {
  static HostState state;
  return state;
}

void ResetHost() {
  HostState& h = Host();
  h = HostState{};
  for (int t = 1; t <= common::kHostMenuTitles; ++t) {
    std::string items;
    for (const HostItem& item : kItems[t]) items += item.Entry;
    h.Items[size_t(t)] = items;
  }
}

void LoadStation() {
  HostState& h = Host();
  int dateFormat = common::kDefaultDateFormat, language = common::kDefaultLanguage;
  h.HaveStation = common::ReadDataFile(common::kDataFileName, h.Station, dateFormat, language);
}

void DrawHostScreen() {
  toolkit::SelectScheme(1);
  DrawHeader();
  DrawBar();
  for (int row = kBarRow + 1; row <= 24; ++row) toolkit::PrintAt(row, 1, std::string(80, kDeskChar), kDeskAttr);
  DrawHelp(false);
  toolkit::HideCursor();
}

void ShowPullDown(int title, int row) {
  if (title < 1 || title > common::kHostMenuTitles) return;
  HostState& h = Host();
  h.Selected = title;
  DrawBar();
  DrawHelp(true);
  std::string& items = h.Items[size_t(title)];
  items[0] = char(row);  // the bar starts on the chosen row
  toolkit::PutKeys(&toolkit::key::Enter, 1);
  int col = common::HostMenuColumn[size_t(title)];
  toolkit::PullDownMenu(kPullDownRow, col, "", items);
}

int HostMain() {
  toolkit::InitToolkit();
  ResetHost();
  LoadStation();
  HostState& h = Host();
  DrawHostScreen();
  for (;;) {
    DrawHeader();
    DrawBar();
    DrawHelp(false);
    std::string pressed = toolkit::WaitKey();
    h.Message.clear();
    bool open = false;
    if (pressed.size() == 2) {
      if (pressed == KeyString(key::Left)) h.Selected = h.Selected == 1 ? common::kHostMenuTitles : h.Selected - 1;
      if (pressed == KeyString(key::Right)) h.Selected = h.Selected == common::kHostMenuTitles ? 1 : h.Selected + 1;
      if (pressed == KeyString(key::Down)) open = true;
      if (pressed == KeyString(key::End)) return 0;
    } else if (pressed == KeyString(key::Esc)) {
      return 0;
    } else if (pressed == KeyString(key::Enter)) {
      open = true;
    } else {
      char c = char(std::toupper(static_cast<unsigned char>(pressed[0])));
      for (int t = 1; t <= common::kHostMenuTitles; ++t)
        if (common::HostMenuTitle[size_t(t)][0] == c) {
          h.Selected = t;
          open = true;
        }
    }
    if (open) {
      DrawBar();
      if (!RunPullDown()) return 0;
    }
  }
}

}  // namespace host
