// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/state.h"

#include "common/tables.h"

namespace common {

CommonState& Common() {
  static CommonState state;
  return state;
}

void ResetCommon() {
  Common() = CommonState{};
  Common().DateFormat = kDefaultDateFormat;
  Common().Language = kDefaultLanguage;
}

}  // namespace common
