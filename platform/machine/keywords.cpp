// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/keywords.h"

namespace platform {

namespace key {
uint16_t Char(uint8_t ch) {
  // Scan codes of the US keyboard for the characters a script types.
  static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
  static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2C};
  if (ch == ' ') return Space;
  if (ch == 13) return Enter;
  if (ch == 27) return Esc;
  if (ch == 8) return Backspace;
  if (ch == 9) return Tab;
  if (ch >= 1 && ch <= 26) {  // Ctrl+letter: the letter's scan code
    return uint16_t((Char(uint8_t('a' + ch - 1)) & 0xFF00) | ch);
  }
  for (int r = 0; r < 4; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == ch || shifted[r][i] == ch) return uint16_t(((first[r] + i) << 8) | ch);
  if (ch == '\\' || ch == '|') return uint16_t(0x2B00 | ch);
  return ch;  // outside ASCII: scan code 0
}
}  // namespace key

}  // namespace platform
