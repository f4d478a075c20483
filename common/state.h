// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide state of the common start-up and error report.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/handover.h"

namespace common {

struct ErrorRow {
  std::string Number;  // decimal text with a leading blank, as shown: " 7"
  std::string Message;
};

struct CommonState {
  HandOver Items;                       // from "$"
  int DateFormat = 2;                   // 1..3
  int Language = 2;                     // 1 Dutch, 2 English
  std::array<std::string, 14> Station;  // fields 1..14 as [0..13]
  std::string ReturnText;               // written to "$" at exit when not empty
  std::string ProductWord;
  std::vector<ErrorRow> ErrorTable;
  int ErrorNumber = 0;  // context of the error being reported
  int ErrorAddress = 0;
};

CommonState& Common();
// Fresh state (tests, and each start).
void ResetCommon();

}  // namespace common
