// SPDX-License-Identifier: GPL-3.0-or-later
// The manual viewer's program-wide state: the stored manual text and the
// reader over it, the line table, and the item strings and places of the
// topic menus. One object for the whole run; tests start afresh with
// ResetViewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace manual {

// Number of topic groups in the main topic menu; group 6 is the output menu.
constexpr int kTopicGroups = 6;

struct ViewerState {
  // Stored manual text (the built-in store unless a test put its own).
  std::string_view store;
  std::string testStore;  // owns a store set by SetManualStore
  size_t readPos = 0;     // reader position in the store

  // Line table: slot 0 stays empty, slots 1..lineCount hold the manual,
  // one more slot holds the end marker's value. A well-formed store's
  // lines are its own bytes (no copy before the first menu); lines read
  // one by one, the careful way, are kept in lineText.
  std::vector<std::string_view> lines;
  std::deque<std::string> lineText;
  int16_t lineCount = 0;

  // Topic menus: item strings (their first character remembers the bar)
  // and places, held for the whole run.
  std::string mainItems;
  std::string groupItems[kTopicGroups];  // index k - 1 for main item k
  int16_t mainRow = 0, mainCol = 0;
  int16_t groupRow[kTopicGroups] = {};
  int16_t groupCol[kTopicGroups] = {};
};

ViewerState& Viewer();
// Fresh state over the built-in manual text: empty line table, menus not
// built yet.
void ResetViewer();
// Tests and the fuzz target: read this text instead of the built-in one
// (the state keeps its own copy).
void SetManualStore(std::string_view stored);

// The built-in stored manual text (generated at build time).
std::string_view BuiltInManual();

}  // namespace manual
