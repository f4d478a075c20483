// Scrolling lists of prefix records: the browser over the whole prefix file
// (actions 3 and 5) and the picker over the match list of a search.
#pragma once

#include <cstdint>

namespace prefixedit {

// The branch of RunAction for action 3 (browse, ENTER edits) and action 5
// (mark with + and -, ESC hands the marks to the deletion run).
void PrefixBrowser(int16_t action);

// Picker results.
constexpr int16_t kPickEnter = 0, kPickF1 = 1, kPickEsc = 2;
// Lists the records of the match list; the prefix file is open. Sets result
// and Editor().CurrentRecord to the highlighted record; closes its window.
void MatchPicker(int16_t& result);

}  // namespace prefixedit
