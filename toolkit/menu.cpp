// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/menu.h"

#include <algorithm>
#include <vector>

#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace toolkit {

namespace {

constexpr int kMaxItems = 25;
// Menu windows live above the programs' own: level n uses entry 41 + n.
constexpr int16_t kMenuBase = 40;

constexpr char kSeparatorLine = '\xC4';  // ─

bool EndsMenu(uint8_t ch) { return ch == CharOf(key::Enter) || ch == CharOf(key::Esc); }

struct Item {
  char hotKey;
  uint8_t attr;
  bool separator;
  std::string label;
};

std::vector<Item> ParseItems(const std::string& items) {
  std::vector<Item> out;
  // The first character opens the first item and also holds the remembered
  // position, so it is never read itself.
  size_t at = 0;
  while (at != std::string::npos && int(out.size()) < kMaxItems) {
    Item item;
    item.hotKey = at + 1 < items.size() ? items[at + 1] : ' ';
    char state = at + 2 < items.size() ? items[at + 2] : ' ';
    item.separator = item.hotKey == '-';
    bool enabled = state == ' ' && !item.separator;
    item.attr = SchemeByte(enabled ? scheme::kItemAttr : scheme::kDisabledAttr);
    size_t labelStart = at + 4;
    size_t next = labelStart < items.size() ? items.find('<', labelStart) : std::string::npos;
    if (labelStart < items.size())
      item.label = items.substr(labelStart, next == std::string::npos ? std::string::npos : next - labelStart);
    out.push_back(item);
    at = next;
  }
  return out;
}

struct Menu {
  int row, col, innerWidth;
  std::vector<Item> items;
  std::vector<uint8_t> underBar;  // attributes the bar covers
  int current = 1;

  int Row(int item) const { return row + item; }
  // The arrows stop on items drawn as enabled; hot keys skip items drawn as
  // disabled.
  bool Stop(int item) const { return items[size_t(item - 1)].attr == SchemeByte(scheme::kItemAttr); }
  bool HotKeyable(int item) const { return items[size_t(item - 1)].attr != SchemeByte(scheme::kDisabledAttr); }
  int Count() const { return int(items.size()); }

  void DrawItem(int i) {
    const Item& item = items[size_t(i - 1)];
    uint8_t plain = SchemeByte(scheme::kItemAttr);
    if (item.separator) {
      PrintAt(Row(i), col + 1, std::string(size_t(innerWidth), kSeparatorLine), SchemeByte(scheme::kWindowAttr));
      return;
    }
    PrintAt(Row(i), col + 1, " ", plain);
    PrintAt(Row(i), col + 2, item.label, item.attr);
    if (item.attr != SchemeByte(scheme::kDisabledAttr)) {
      size_t hot = item.label.find(item.hotKey);
      if (hot != std::string::npos)
        PrintAt(Row(i), col + 2 + int(hot), std::string(1, item.hotKey), SchemeByte(scheme::kHotKeyAttr));
    }
    int rest = innerWidth - 1 - int(item.label.size());
    if (rest > 0) PrintAt(Row(i), col + 2 + int(item.label.size()), std::string(size_t(rest), ' '), plain);
  }

  void PlaceBar() {
    underBar.assign(size_t(innerWidth), 0);
    for (int k = 0; k < innerWidth; ++k) underBar[size_t(k)] = AttrOf(Row(current), col + 1 + k);
    PaintAttr(Row(current), col + 1, innerWidth, SchemeByte(scheme::kBarAttr));
  }

  void RemoveBar() {
    for (int k = 0; k < innerWidth; ++k) PaintAttr(Row(current), col + 1 + k, 1, underBar[size_t(k)]);
  }

  void MoveTo(int item) {
    if (item == current) return;
    RemoveBar();
    current = item;
    PlaceBar();
  }

  // From item, step in direction (wrapping) until an item the arrows stop
  // on; stays put when there is none.
  int Seek(int from, int step) const {
    int i = from;
    for (int tries = 0; tries < Count(); ++tries) {
      i += step;
      if (i < 1) i = Count();
      if (i > Count()) i = 1;
      if (Stop(i)) return i;
    }
    return from;
  }

  // item itself when the arrows stop on it, otherwise the next such item in
  // direction step without wrapping.
  int Nearest(int item, int step) const {
    for (int i = item; i >= 1 && i <= Count(); i += step)
      if (Stop(i)) return i;
    return current;
  }

  int FindHotKey(uint8_t ch) const {
    for (int i = 1; i <= Count(); ++i)
      if (HotKeyable(i) && uint8_t(items[size_t(i - 1)].hotKey) == ch) return i;
    return 0;
  }

  void MoveByScan(uint8_t scan) {
    switch (scan) {
      case ScanOf(key::Up): MoveTo(Seek(current, -1)); break;
      case ScanOf(key::Down): MoveTo(Seek(current, +1)); break;
      case ScanOf(key::PgUp): MoveTo(Nearest(1, +1)); break;
      case ScanOf(key::PgDn): MoveTo(Nearest(Count(), -1)); break;
      default: break;  // other function keys, arrows sideways, Alt combinations
    }
  }

  // A hot key moves the bar to its item; the ENTER that confirms the choice
  // goes into the keyboard buffer, so that it ends the menu and is what
  // LastKey reports. Lower and upper case both match.
  void ChooseByHotKey(uint8_t ch) {
    int hit = FindHotKey(ch);
    if (hit == 0 && ch >= 0x41) hit = FindHotKey(uint8_t(ch <= 0x60 ? ch + 0x20 : ch - 0x20));
    if (hit == 0) return;
    MoveTo(hit);
    PutKeys(&key::Enter, 1);
  }

  // One key on a menu with items; true when it ends the menu.
  bool Key(const KeyPress& k) {
    const uint8_t ch = k.Char();
    if (ch == 0) {
      MoveByScan(k.Scan());
      return false;
    }
    if (EndsMenu(ch)) return true;
    if (ch == '-') {
      MoveTo(Seek(current, -1));
    } else if (ch == ' ' || ch == '+') {
      MoveTo(Seek(current, +1));
    } else if ((k.shift & 0x08) == 0) {  // typed with Alt on the keypad: no hot key
      ChooseByHotKey(ch);
    }
    return false;
  }
};

// The menu's items at (row, col), col lowered so that the widest label
// (and the shadow, when menus have one) stays on the screen.
Menu LayOut(int row, int& col, const std::string& items) {
  Menu m;
  m.items = ParseItems(items);
  size_t maxlen = 0;
  for (const Item& item : m.items) maxlen = std::max(maxlen, item.label.size());
  int limit = ReadGeometry().columns - int(maxlen) - 4;
  if (SchemeByte(scheme::kShadow) == 2) limit -= 2;
  if (col > limit) col = limit;
  m.row = row;
  m.col = col;
  m.innerWidth = int(maxlen) + 2;
  return m;
}

// The level's window with its frame and title: opened, or only redrawn when
// it is still open from an earlier call without MenuClose. false when no
// window slot was left for it (then nothing is drawn).
bool ShowFrame(const Menu& m, int level, const std::string& title) {
  ToolkitState& s = Toolkit();
  const int height = m.Count() + 2, width = m.innerWidth + 2;
  if (!s.levelOpen[level - 1]) {
    OpenWindow(m.row, m.col, height, width, SchemeByte(scheme::kWindowAttr), SchemeByte(scheme::kFrameStyle),
               SchemeByte(scheme::kShadow));
    if (WindowCount() != kMenuBase + level + 1) return false;
    s.levelOpen[level - 1] = true;
  } else {
    DrawBox(m.row, m.col, height, width, SchemeByte(scheme::kWindowAttr), SchemeByte(scheme::kFrameStyle),
            SchemeByte(scheme::kShadow), 0);
    SetWindowCount(int16_t(kMenuBase + level + 1));
  }
  WindowTitle(2, title, SchemeByte(scheme::kTitleAttr));
  return true;
}

// Items drawn, the bar on the remembered item (the first when there is
// none), then keys until one ends the menu.
void RunBar(Menu& m, int remembered) {
  for (int i = 1; i <= m.Count(); ++i) m.DrawItem(i);
  m.current = remembered == 0 || remembered > m.Count() ? 1 : remembered;
  if (m.Count() > 0) m.PlaceBar();
  for (;;) {
    KeyPress k = ReadKey();
    if (m.Count() == 0 ? EndsMenu(k.Char()) : m.Key(k)) return;
  }
}

}  // namespace

void PullDownMenu(int row, int& col, const std::string& title, std::string& items) {
  HideCursor();
  if (items.empty()) return;
  ToolkitState& s = Toolkit();
  ++s.menuLevel;
  if (s.menuLevel > kMaxMenuLevels) {
    // Refused; the level stays raised so that the caller's MenuClose pairs.
    s.error = err::kMenusTooDeep;
    return;
  }
  const int level = s.menuLevel;
  s.savedCount = WindowCount();
  SetWindowCount(int16_t(kMenuBase + level));
  // The programs' window count comes back however the menu ends (also when
  // the keyboard goes away while it waits).
  struct CountBack {
    ~CountBack() { SetWindowCount(Toolkit().savedCount); }
  } countBack;

  Menu m = LayOut(row, col, items);
  if (!ShowFrame(m, level, title)) return;
  RunBar(m, uint8_t(items[0]));
  s.chosen = int16_t(m.current);
  items[0] = char(m.current);
  SetCursor(m.Row(m.current), col + 1);
}

int MenuChoice() { return Toolkit().chosen; }

void MenuClose() {
  ToolkitState& s = Toolkit();
  if (s.menuLevel <= 0) return;
  int level = s.menuLevel;
  if (level <= kMaxMenuLevels && s.levelOpen[level - 1]) {
    int16_t before = WindowCount();
    SetWindowCount(int16_t(kMenuBase + level + 1));
    CloseWindow();
    s.levelOpen[level - 1] = false;
    SetWindowCount(before);
  }
  --s.menuLevel;
}

}  // namespace toolkit
