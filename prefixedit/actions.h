// SPDX-License-Identifier: GPL-3.0-or-later
// The actions of the main menu, by number, and the dispatcher that hands
// each one to the unit that carries it out.
#pragma once

#include <cstdint>

namespace prefixedit {

enum Action : int16_t {
  kEditPrefixData = 1,
  kAddPrefixData = 2,
  kAllPrefixData = 3,
  kSortOnPrefix = 4,
  kDeleteRecords = 5,
  kSortOnCountry = 6,
  kCalculateDistance = 7,
  kClearDistance = 8,
  kCreateSearchFile = 9,
};

// Runs one action; other numbers do nothing.
void RunAction(int16_t action);

}  // namespace prefixedit
