// SPDX-License-Identifier: GPL-3.0-or-later
// The match picker: a list of the records of the match list of a search,
// from which the user chooses one.
#pragma once

#include <cstdint>

namespace prefixedit {

// Picker results.
constexpr int16_t kPickEnter = 0, kPickF1 = 1, kPickEsc = 2;
// Lists the records of the match list; the prefix file is open. Sets result
// and Editor().CurrentRecord to the highlighted record; closes its window.
void MatchPicker(int16_t& result);

}  // namespace prefixedit
