// SPDX-License-Identifier: GPL-3.0-or-later
// A scrolling list of prefix records in a window: the browser's list of the
// whole file and the match picker's list of a search. One entry per line,
// a highlighted cursor line, scrolling by line and by page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "prefixdb/prefix_file.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_buffer.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace prefixedit {
namespace recordlist {

constexpr int kNormal = 0x47;      // grey on red
constexpr int kHighlight = 0x70;   // black on grey
constexpr int kHeaderAttr = 0x4F;  // white on red
constexpr int kMaxRows = 20;

// A key as the list reports it: its key word, with the character alone for
// a plain key and the scan code alone for an extended one.
inline uint16_t KeyWordOf(const std::string& key) {
  if (key.size() >= 2) return uint16_t(uint8_t(key[1]) << 8);
  return key.empty() ? 0 : uint8_t(key[0]);
}
// The key is word: plain keys compare by character, extended keys by scan
// code.
constexpr bool IsKey(uint16_t got, uint16_t word) {
  return toolkit::CharOf(word) != 0 ? got == toolkit::CharOf(word) : got == (word & 0xFF00);
}

// Where a list draws itself.
struct Layout {
  int windowCol, windowWidth;
  int headerCol;
  std::string header;
  int countCol;
  int fillCol;  // first fill: the row text alone
  int lineCol;  // every later draw: " " + row text + tail
  std::string tail;
  int scrollLeft, scrollRight;  // 0-based columns of the scroll rectangle
};

// One open list: the window, its lines and the cursor.
struct List {
  const Layout* layout;
  int32_t entries;
  int rows;
  int32_t top = 1, bottom = 1;
  int cursor = 0;
  std::string (*rowText)();
  const std::vector<int32_t>* matches = nullptr;  // picker: entry -> record
  const prefixdb::MarkTable* mark = nullptr;      // browser, Delete records

  int32_t RecordOf(int32_t entry) const { return matches ? (*matches)[size_t(entry)] : entry; }
  bool Marked(int32_t entry) const { return mark && size_t(entry) < mark->size() && (*mark)[size_t(entry)] != 0; }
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
    toolkit::ScrollWindow(3, layout->scrollLeft, 22, layout->scrollRight, 6, 1, kNormal);
    Read(bottom);
    DrawLine(3 + rows, bottom, kNormal);
  }
  void ScrollUp() {
    if (top == 1) return;
    --top;
    --bottom;
    toolkit::ScrollWindow(3, layout->scrollLeft, 22, layout->scrollRight, 7, 1, kNormal);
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
  // normal colours again. Returns the key (KeyWordOf).
  uint16_t Wait() const {
    const int32_t entry = top + cursor;
    DrawLine(4 + cursor, entry, kHighlight);
    const std::string key = toolkit::WaitKey();
    DrawLine(4 + cursor, entry, kNormal);
    return KeyWordOf(key);
  }
  // Handles a moving key; true when it was one. moved tells whether the
  // highlighted entry must be read again.
  bool Move(uint16_t key, bool& moved) {
    moved = true;
    switch (key) {
      case toolkit::key::Up: Up(); return true;
      case toolkit::key::Down: Down(); return true;
      case toolkit::key::PgUp: moved = PageUp(); return true;
      case toolkit::key::PgDn: moved = PageDown(); return true;
      default: moved = false; return false;
    }
  }
};

}  // namespace recordlist
}  // namespace prefixedit
