// SPDX-License-Identifier: GPL-3.0-or-later
// The distance/angle pass: fills (or blanks) the Azimuth and Distance
// fields of every prefix record from the own locator, one record at a time
// and in place.
#pragma once

namespace prefixedit {

// Modes of the pass.
// Calculate works Azimuth and Distance out from each Locator; Clear blanks
// them.
enum class PassMode { Calculate, Clear };

// The whole command: question, progress window, the pass, the ending. An
// empty prefix file returns at once.
void DistanceAnglePass(PassMode mode);

}  // namespace prefixedit
