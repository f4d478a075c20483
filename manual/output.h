// SPDX-License-Identifier: GPL-3.0-or-later
// The whole manual to the text file USERSMAN.TXT or to a printer port.
#pragma once

namespace manual {

// Output targets: printer ports 1..3, and the file.
constexpr int kTargetLpt1 = 1, kTargetLpt2 = 2, kTargetLpt3 = 3, kTargetFile = 10;

// Asks for confirmation, then writes the header, every manual line with a
// two-blank margin (headings in their heading form) and two empty lines,
// each line ended by CR LF. Returns to the output menu.
void WriteManual(int target);

}  // namespace manual
