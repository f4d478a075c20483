// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's screen: a header line, the menu bar with the seven host
// titles, their pull-downs (each at its HostMenuColumn) and the help line.
// The options open their own menus as sub-menus of these pull-downs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/station.h"
#include "common/tables.h"

namespace host {

inline constexpr int kHeaderRow = 1;
inline constexpr int kBarRow = 2;
// The pull-down's frame is on row 3, so item r is on row 3 + r and an
// option's menu (top row 4 + r) opens just below the chosen item.
inline constexpr int kPullDownRow = 3;

// Where each title stands in the bar.
inline constexpr std::array<int, 8> kTitleColumn = {0, 9, 20, 31, 44, 56, 66, 74};

// One item of a host pull-down: its item-string entry and what choosing it
// does (an option program's name, kQuit, or nothing: the item is disabled).
struct HostItem {
  const char* Entry;
  const char* Program;
};
inline constexpr const char* kQuit = "quit";
const std::vector<HostItem>& HostItems(int title);

struct HostState {
  std::array<std::string, 8> Items;  // item strings, remembering the last choice
  int Selected = 1;                  // title on the bar
  bool HaveStation = false;
  common::StationFields Station;
  std::string Message;  // shown on the header line until the next key
};
HostState& Host();
void ResetHost();

// Reads the station from the data file in the current directory.
void LoadStation();
// Header, bar, desktop and help line (the whole page).
void DrawHostScreen();
// Draws the pull-down of title with the bar on row, as it looks when that
// item was chosen (no keyboard needed); nothing for a title outside 1..7.
void ShowPullDown(int title, int row);

// The interactive launcher: the bar, the pull-downs, options started from
// them. ESC or End on the bar leaves. Returns the exit code.
int HostMain();

}  // namespace host
