// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/match_picker.h"

#include <string>
#include <vector>

#include "platform/os/cp437.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_list.h"
#include "toolkit/screen.h"

namespace prefixedit {

namespace {

using namespace recordlist;

const Layout& PickerLayout() {
  static const Layout l{38,   42, 40, platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU"), 57, 40, 39,
                        "  ", 38, 77};
  return l;
}

std::string PickerRow() {
  const prefixdb::PrefixRecord& e = Editor().Record;
  return e.Prefix + "  " + e.Country + " " + e.CqZone + "  " + e.ItuZone;
}

}  // namespace

void MatchPicker(int16_t& result) {
  EditorState& e = Editor();
  const int32_t count = std::min<int32_t>(e.MatchCount, prefixdb::kMaxMatches);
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
    const uint16_t key = list.Wait();
    const bool enter = IsKey(key, toolkit::key::Enter), esc = IsKey(key, toolkit::key::Esc);
    if (enter || esc || IsKey(key, toolkit::key::F1)) {
      result = enter ? kPickEnter : esc ? kPickEsc : kPickF1;
      break;
    }
    list.Move(key, read);
  }
  e.CurrentRecord = matches[size_t(list.top + list.cursor)];
  toolkit::CloseWindow();
}

}  // namespace prefixedit
