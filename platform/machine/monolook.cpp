// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/monolook.h"

namespace platform {
namespace {

// Rough brightness order of the colours: the eight base colours, dark grey
// just below light grey, the other bright ones above.
int Luminance(uint8_t pc) {
  static const int order[8] = {0, 2, 8, 10, 4, 6, 12, 14};  // black blue green cyan red magenta brown grey
  if (pc == 8) return 13;
  return order[pc & 7] + ((pc & 8) ? 16 : 0);
}

}  // namespace

MonoLook MonoLookOf(uint8_t attr, bool blink, bool terminalHasDim) {
  uint8_t fg = attr & 0x0F;
  uint8_t bg = (attr >> 4) & (blink ? 0x07 : 0x0F);
  MonoLook look;
  look.hidden = (fg & 7) == (bg & 7) && !(fg & 8);
  if (Luminance(bg & 7) > Luminance(fg)) {
    look.reverse = true;
    if (fg == 8) {
      look.dim = terminalHasDim;
      look.reverse = terminalHasDim;
    } else if (fg != 0) {
      look.underline = true;
    }
  } else {
    look.bold = (fg & 8) != 0;
  }
  return look;
}

}  // namespace platform
