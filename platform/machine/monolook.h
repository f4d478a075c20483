// SPDX-License-Identifier: GPL-3.0-or-later
// What a terminal without colours (or a user who wants none) sees of a
// PC attribute; the terminal's writer and the monochrome page picture
// share it.
#pragma once

#include <cstdint>

namespace platform {

// How a terminal without colours shows an attribute. A background lighter
// than the text is reverse video; on it black text is plain, dark grey
// text (a greyed item) dim and text of another colour (a hot letter)
// underlined. Elsewhere bright text is bold. Text in its own background
// colour is blank. A terminal without dim shows dark grey text on a light
// background as plain text, so that it still differs from both.
struct MonoLook {
  bool reverse = false, bold = false, underline = false, dim = false, hidden = false;
  bool operator==(const MonoLook&) const = default;
};
MonoLook MonoLookOf(uint8_t attr, bool blink, bool terminalHasDim = true);

}  // namespace platform
