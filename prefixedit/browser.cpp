#include "prefixedit/browser.h"

#include <algorithm>
#include <string>

#include "common/startup.h"
#include "platform/cp437.h"
#include "prefixedit/actions.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/prefix_file.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace prefixedit {

namespace {

constexpr int kNormal = 0x47;     // grey on red
constexpr int kHighlight = 0x70;  // black on grey
constexpr int kHeaderAttr = 0x4F; // white on red
constexpr int kMaxRows = 20;

constexpr int kEsc = 27, kEnter = 13;
constexpr int kF1 = 59, kUp = 72, kDown = 80, kPgUp = 73, kPgDn = 81;

const std::string kArrows = std::string("\x18+\x19");
const std::string kBrowseHelp =
    " ^ESC^-Menu    ^ENTER^-Edit    ^PgUp/PgDn^-Previous/Next page    ^" + kArrows + "^-Menuline ";
const std::string kDeleteHelp =
    " ^ESC^-Quit  ^[+] [-]^ Do / Do not Mark  ^PgUp/PgDn^-Pages  ^" + kArrows + "^-Menuline";

// Where a list draws itself.
struct Layout {
  int windowCol, windowWidth;
  int headerCol;
  std::string header;
  int countCol;
  int fillCol;       // first fill: the row text alone
  int lineCol;       // every later draw: " " + row text + tail
  std::string tail;
  int scrollLeft, scrollRight;  // 0-based columns of the scroll rectangle
};

const Layout& BrowserLayout() {
  static const Layout l{9,  64, 11, platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU─ANGL─DISTANC─QTHLOC"),
                        28, 11, 10, "   ", 9, 70};
  return l;
}
const Layout& PickerLayout() {
  static const Layout l{38, 42, 40, platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU"),
                        57, 40, 39, "  ", 38, 77};
  return l;
}

std::string BrowserRow() {
  const EditorState& e = Editor();
  return e.Prefix + "  " + e.Country + " " + e.CqZone + "  " + e.ItuZone + "  " + e.Azimuth + "  " +
         e.Distance + "   " + e.Locator;
}
std::string PickerRow() {
  const EditorState& e = Editor();
  return e.Prefix + "  " + e.Country + " " + e.CqZone + "  " + e.ItuZone;
}

// One open list: the window, its lines and the cursor.
struct List {
  const Layout* layout;
  int32_t entries;
  int rows;
  int32_t top = 1, bottom = 1;
  int cursor = 0;
  std::string (*rowText)();
  const std::vector<int32_t>* matches = nullptr;  // picker: entry -> record
  const MarkTable* mark = nullptr;                // browser, action 5

  int32_t RecordOf(int32_t entry) const {
    return matches ? (*matches)[size_t(entry)] : entry;
  }
  bool Marked(int32_t entry) const {
    return mark && size_t(entry) < mark->size() && (*mark)[size_t(entry)] != 0;
  }
  void Read(int32_t entry) const {
    Editor().CurrentRecord = RecordOf(entry);
    GetPrefixRecord();
  }
  // The line of entry at screen row, from the record buffer.
  void DrawLine(int row, int32_t entry, int attr) const {
    toolkit::PrintAt(row, layout->lineCol, " " + rowText() + layout->tail, attr);
    if (Marked(entry)) toolkit::PrintAt(row, 70, "*", attr);
  }
  void Open() {
    rows = int(std::min<int32_t>(kMaxRows, entries));
    toolkit::OpenWindow(3, layout->windowCol, rows + 2, layout->windowWidth, 0x4F, 1, 0);
    toolkit::PrintAt(3, layout->headerCol, layout->header, kHeaderAttr);
    toolkit::PrintAt(3, layout->countCol, " " + std::to_string(entries) + " ", kNormal);
    for (int i = 1; i <= rows; ++i) {
      Read(i);
      toolkit::PrintAt(3 + i, layout->fillCol, rowText(), kNormal);
      if (Marked(i)) toolkit::PrintAt(3 + i, 70, "*", kNormal);
    }
    top = 1;
    bottom = rows;
    cursor = 0;
  }
  void ScrollDown() {
    if (bottom == entries) return;
    ++top;
    ++bottom;
    common::ScrollWindow(3, layout->scrollLeft, 22, layout->scrollRight, 6, 1, kNormal);
    Read(bottom);
    DrawLine(3 + rows, bottom, kNormal);
  }
  void ScrollUp() {
    if (top == 1) return;
    --top;
    --bottom;
    common::ScrollWindow(3, layout->scrollLeft, 22, layout->scrollRight, 7, 1, kNormal);
    Read(top);
    DrawLine(4, top, kNormal);
  }
  void Up() {
    if (--cursor < 0) {
      cursor = 0;
      ScrollUp();
    }
  }
  void Down() {
    if (++cursor > rows - 1) {
      cursor = rows - 1;
      ScrollDown();
    }
  }
  // false when the cursor already stands on the first entry (nothing moves).
  bool PageUp() {
    if (top + cursor == 1) return false;
    for (int i = 0; i < std::max(1, rows - 1); ++i) {
      if (--cursor < 0) {
        cursor = 0;
        if (top == 1) break;
        ScrollUp();
      }
    }
    return true;
  }
  bool PageDown() {
    if (top + cursor == entries) return false;
    for (int i = 0; i < std::max(1, rows - 1); ++i) {
      if (++cursor > rows - 1) {
        cursor = rows - 1;
        if (bottom == entries) break;
        ScrollDown();
      }
    }
    return true;
  }
  // Draws the cursor line highlighted, waits for a key, draws the line in
  // normal colours again. Returns the key: its character, or 256 + scan
  // code for an extended key.
  int Wait() const {
    const int32_t entry = top + cursor;
    DrawLine(4 + cursor, entry, kHighlight);
    const std::string key = toolkit::WaitKey();
    DrawLine(4 + cursor, entry, kNormal);
    if (key.size() >= 2) return 256 + toolkit::LastKey();
    return key.empty() ? 0 : uint8_t(key[0]);
  }
  // Handles a moving key; true when it was one. moved tells whether the
  // highlighted entry must be read again.
  bool Move(int key, bool& moved) {
    moved = true;
    switch (key) {
      case 256 + kUp: Up(); return true;
      case 256 + kDown: Down(); return true;
      case 256 + kPgUp: moved = PageUp(); return true;
      case 256 + kPgDn: moved = PageDown(); return true;
      default: moved = false; return false;
    }
  }
};

}  // namespace

void PrefixBrowser(int16_t action) {
  EditorState& e = Editor();
  OpenPrefixFile();
  CountPrefixRecords();
  if (e.RecordCount == 0) {
    ClosePrefixFile();
    return;
  }
  toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
  MarkTable mark;
  if (action == 5) {
    toolkit::WindowTitle(2, " Delete Prefix records,  [+] = mark  [-] = DO NOT mark ", 0x1F);
    toolkit::HelpLine(25, kDeleteHelp, 0x70, 0x74);
    if (!DeletionMayStart(e.RecordCount)) {
      ClosePrefixFile();
      toolkit::CloseWindow();
      toolkit::HelpLine(25, " ^ESC^-Previous Menu ", 0x70, 0x74);
      return;
    }
    mark.assign(size_t(e.RecordCount) + 1, 0);
  } else {
    toolkit::WindowTitle(2, " All Prefix data ", 0x1F);
    toolkit::HelpLine(25, kBrowseHelp, 0x70, 0x74);
  }

  List list{&BrowserLayout(), e.RecordCount, 0};
  list.rowText = &BrowserRow;
  if (action == 5) list.mark = &mark;
  list.Open();
  bool read = true;
  for (;;) {
    if (read) list.Read(list.top + list.cursor);
    read = false;
    const int key = list.Wait();
    const int32_t entry = list.top + list.cursor;
    if (action == 5 && (key == '+' || key == '-')) {
      mark[size_t(entry)] = key == '+' ? 1 : 0;
      continue;
    }
    if (key == kEsc) {
      if (action == 5) {
        DeleteMarked(mark);
        return;
      }
      ClosePrefixFile();
      toolkit::CloseWindow();
      toolkit::CloseWindow();
      toolkit::HelpLine(25, " ^ESC^-Previous Menu ", 0x70, 0x74);
      return;
    }
    if (key == kEnter && action == 3) {
      toolkit::HelpLine(25, " ^ESC^-Quit editing prefix (prompted for saving if changed)", 0x70, 0x74);
      e.CurrentRecord = entry;
      e.CurrentField = 2;
      EditBrowsedRecord();
      toolkit::HelpLine(25, kBrowseHelp, 0x70, 0x74);
      // Drawn from the record as it now stands in the file.
      read = true;
      continue;
    }
    list.Move(key, read);
  }
}

void MatchPicker(int16_t& result) {
  EditorState& e = Editor();
  const int32_t count = std::min<int32_t>(e.MatchCount, kMaxMatches);
  if (count < 1) {
    // Nothing to choose from: as if left with ESC.
    result = kPickEsc;
    e.CurrentRecord = 0;
    return;
  }
  const std::vector<int32_t> matches(e.MatchList.begin(), e.MatchList.begin() + count + 1);
  List list{&PickerLayout(), count, 0};
  list.rowText = &PickerRow;
  list.matches = &matches;
  list.Open();
  bool read = true;
  for (;;) {
    if (read) list.Read(list.top + list.cursor);
    read = false;
    const int key = list.Wait();
    if (key == kEnter || key == kEsc || key == 256 + kF1) {
      result = key == kEnter ? kPickEnter : key == kEsc ? kPickEsc : kPickF1;
      break;
    }
    list.Move(key, read);
  }
  e.CurrentRecord = matches[size_t(list.top + list.cursor)];
  toolkit::CloseWindow();
}

}  // namespace prefixedit
