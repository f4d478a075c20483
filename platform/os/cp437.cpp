// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/cp437.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Indexed directly by the code, 0 to 31. Code 0 has no glyph of its own and is shown as a space,
// which Reverse has to allow for.
constexpr char32_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                               0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                               0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by the code less 0x80, so the order is the mapping: code 0xC9 is entry 73, U+2554.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Unicode -> code, sorted by character; of two codes showing the same
// character the lower one comes first, and is the one found.
using ReverseEntry = std::pair<char32_t, uint8_t>;
// Built from Cp437ToUnicode on the first call and shared afterwards, so the two directions cannot
// drift apart when a table entry changes.
const std::vector<ReverseEntry>& Reverse() {
  static const std::vector<ReverseEntry> table = [] {
    std::vector<ReverseEntry> t;
    // Code 0 is left out because it also maps to the space. It would sort before 0x20, and every
    // space would then be converted to a zero byte.
    for (int c = 1; c <= 255; ++c) t.emplace_back(Cp437ToUnicode(uint8_t(c)), uint8_t(c));
    t.emplace_back(U' ', 0x20);
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

// Defined for all 256 codes. Only 0x20 to 0x7E stand for themselves; 0x7F is the house sign,
// U+2302, and not a control character.
char32_t Cp437ToUnicode(uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 0x7F) return 0x2302;
  if (code < 0x80) return code;
  return kHigh[code - 0x80];
}

// Knows the glyphs and not the control characters: U+2022 gives 7, but U+0007 gives -1. Callers
// that want control codes kept must deal with them first, as Utf8ToCp437 does.
int UnicodeToCp437(char32_t ch) {
  const auto& table = Reverse();
  // No entry has code 0, so this key sorts before every entry for ch and the search lands on the
  // lowest code for that character.
  auto it = std::lower_bound(table.begin(), table.end(), ReverseEntry(ch, 0));
  return it == table.end() || it->first != ch ? -1 : it->second;
}

// The lead byte carries the length and the top bits, and each further byte six more bits: U+00E9
// becomes C3 A9 and U+2554 becomes E2 95 94.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a first guess at the size: ASCII takes one byte, while a box line takes three and may
  // make the string grow.
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) AppendUtf8(out, Cp437ToUnicode(b));
  return out;
}

// Decodes one character at a time and looks up its code: E2 95 94 gives U+2554 and so the single
// byte 0xC9.
std::string Utf8ToCp437(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    char32_t c;
    int n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 4;
    } else {
      // A byte that cannot start a character costs one '?', and decoding resumes at the very next
      // byte.
      out += '?';
      ++i;
      continue;
    }
    // A character cut off by the end of the text becomes a single '?', however many of its bytes
    // are there.
    if (i + n > s.size()) {
      out += '?';
      break;
    }
    for (int k = 1; k < n; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    i += n;
    // ASCII goes through without the table, so line ends and tabs survive; the table has only
    // glyphs for those codes and would turn them into '?'.
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    int code = UnicodeToCp437(c);
    out += code < 0 ? '?' : char(code);
  }
  return out;
}

// Gives exactly one character for each code, so converted text keeps its length and columns. The
// arrays are one longer than their 32 and 128 entries for the closing zero of the literal.
char Cp437ToAscii(uint8_t code) {
  // 01h..1Fh: faces, suits, notes, arrows and signs.
  static const char low[33] = " oo****.ooomfdd*><|!PS_|^v><L-^v";
  // 80h..FFh.
  static const char high[129] =
      "CueaaaaceeeiiiAA"
      "EaAooouuyOUcLYPf"
      "aiounNao?--24!<>"
      "###|++++++|+++++"
      "++++-+++++++++-+"
      "+++++++++++#####"
      "aBGpSsutFOOd8fen"
      "=+><||/~o..vn2# ";
  if (code < 32) return low[code];
  if (code == 0x7F) return '^';
  if (code < 0x80) return char(code);
  return high[code - 0x80];
}

// The result means something only while the terminal has its line-drawing set selected: 'q' is
// then a horizontal line. On 0 the caller needs another way to show the code, such as
// Cp437ToAscii.
char Cp437ToLineDrawing(uint8_t code) {
  // B0h..DBh: shades, box lines of one and two strokes (two strokes drawn
  // with one: the line set has no others), blocks.
  static const char box[45] =
      "aaaxuuukkuxkjjjk"
      "mvwtqnttmlvwtqnv"
      "vwwmmllnnjl0";
  // The range has 44 codes, one for each character of box; 0xC9 is entry 25, 'l', the upper left
  // corner.
  if (code >= 0xB0 && code <= 0xDB) return box[code - 0xB0];
  switch (code) {
    case 0x04: return '`';  // diamond
    case 0x07:
    case 0xF9:
    case 0xFA: return '~';  // bullet
    case 0x18: return '-';  // arrows
    case 0x19: return '.';
    case 0x1A: return '+';
    case 0x1B: return ',';
    case 0x9C: return '}';  // pound
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus-minus
    case 0xF2: return 'z';  // greater or equal
    case 0xF3: return 'y';  // less or equal
    case 0xF8: return 'f';  // degree
    case 0xFE: return '0';  // square block
    default: return 0;
  }
}

}  // namespace platform
