// The distance/angle pass: fills (or blanks) the Azimuth and Distance
// fields of every prefix record from the own locator, one record at a time
// and in place.
#pragma once

#include <cstdint>

namespace prefixedit {

// Modes of the pass.
constexpr int16_t kPassCalculate = 1, kPassClear = 2;

// The whole command: question, progress window, the pass, the ending. An
// empty prefix file returns at once.
void DistanceAnglePass(int16_t mode);

}  // namespace prefixedit
