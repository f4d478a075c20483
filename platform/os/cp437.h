// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437 and Unicode: all 256 codes, including the graphic glyphs
// that the PC shows for the control codes 01h..1Fh and 7Fh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

char32_t Cp437ToUnicode(uint8_t code);
// -1 when the character has no code page 437 code.
int UnicodeToCp437(char32_t ch);
std::string Cp437ToUtf8(std::string_view bytes);
// Characters without a code become '?'.
std::string Utf8ToCp437(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t ch);
// A close ASCII character for a code (é -> e, ╔ -> +, ▓ -> #), for
// character sets that lack the glyph.
char Cp437ToAscii(uint8_t code);
// The VT100 line-drawing character for a box line, block, arrow or sign
// (╔ and ┌ -> 'l', ─ and ═ -> 'q', ▒ -> 'a', ° -> 'f' ...); 0 for none.
char Cp437ToLineDrawing(uint8_t code);

}  // namespace platform
