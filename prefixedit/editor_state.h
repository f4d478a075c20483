// SPDX-License-Identifier: GPL-3.0-or-later
// The prefix-list editor's program-wide state: the record buffer every
// routine exchanges prefix records through, the current record and the
// record count, the match list of a prefix search, the field table of the
// record form and the menu placement (the station record stays in the
// common state, where the start reads it). One instance for the whole run;
// ResetEditorState gives tests a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/state.h"
#include "common/station.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"

namespace prefixedit {

constexpr int kFieldCount = 7;

// One input field of the record form.
struct FieldEntry {
  int16_t Row = 0;
  int16_t Column = 0;
  std::string Mask;
  std::string Text;
};

struct EditorState {
  // Record buffer: exact field contents after GetPrefixRecord (padding
  // included); PutPrefixRecord justifies and pads them.
  prefixdb::PrefixRecord Record;

  int32_t CurrentRecord = 0;  // prefix record in the record buffer, 0 = none
  int32_t RecordCount = 0;    // records in the prefix file
  int32_t NodeCount = 0;      // nodes in the search file

  int16_t CurrentField = 1;  // 1..7 in the record form
  int16_t Changed = 0;       // record form: 1 when a field was changed

  // Result of FindPrefix: MatchList[1..MatchCount] are prefix record
  // numbers (element 0 is unused); MatchPrefix[i] is the prefix the search
  // entry gave for record MatchList[i], which the record itself may no
  // longer hold when the search file was built for another list.
  int16_t MatchCount = 0;
  std::array<int32_t, prefixdb::kMaxMatches + 1> MatchList{};
  std::array<std::array<char, prefixdb::kPrefixWidth>, prefixdb::kMaxMatches + 1> MatchPrefix{};

  // Field table of the record form, entries 1..7 (element 0 unused).
  int16_t FieldTableCount = kFieldCount;
  std::array<FieldEntry, kFieldCount + 1> Field;

  // Hand-over items that place the menus.
  int16_t HostMenu = 1;  // host menu-title index 1..7
  int16_t HostRow = 1;   // row of the option in the host's pull-down

  // Current text colour of plain screen output (the figures of a progress
  // window are printed in it); whoever opens such a window sets it.
  int16_t TextAttr = 0x07;

  // Menu placement (top row, left column).
  int16_t MainTop = 0, MainLeft = 0;
  int16_t SortTop = 0, SortLeft = 0;
  int16_t AngleTop = 0, AngleLeft = 0;
};

EditorState& Editor();
// Fresh state for tests: empty record buffer, no records, no matches,
// field table as at start (entries not yet read).
void ResetEditorState();

// Field 10 of the host's station record, as the start read it into the
// common state: the own QTH locator.
inline const std::string& OwnLocator() { return common::Common().Station[size_t(common::kOwnLocatorField - 1)]; }

}  // namespace prefixedit
