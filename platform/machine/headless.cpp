// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/headless.h"

#include "platform/machine/machine.h"
#include "platform/machine/monolook.h"
#include "platform/os/cp437.h"
#include "platform/os/runerror.h"

namespace platform {

// Runs a program on scripted keys and reads the resulting page back as text, bytes, attributes or
// an SVG picture. RunHeadless attaches the front end and calls the program; at each wait for
// input, WaitForInput plays the script on from next_, running checks and putting one key into the
// keyboard buffer. A script with nothing left throws KeyboardGone, which unwinds the program and
// becomes the result -1. The page functions read the machine's current cells, so called from a
// check they see the page as it stands at that wait.
void HeadlessFrontEnd::Type(const std::string& text) {
  for (unsigned char c : text) Add(key::Char(c));
}

// The timeout plays no part: a key is delivered at once or the run ends. Checks standing before
// the next key all run within this one call, and next_ moves on before a check runs, so one that
// throws is not repeated.
void HeadlessFrontEnd::WaitForInput(int) {
  Show();
  while (next_ < script_.size()) {
    ScriptStep& step = script_[next_++];
    if (step.check) {
      step.check();
      continue;
    }
    KeyboardPut(step.key);
    return;
  }
  throw KeyboardGone{};
}

std::string RowBytes(int row) { return TextAt(row, 1, ScreenColumns()); }

// Columns beyond the right edge are dropped rather than padded: on 80 columns, col 78 with len 5
// gives 3 bytes.
std::string TextAt(int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len && c <= ScreenColumns(); ++c) s += char(CellChar(row - 1, c - 1));
  return s;
}

uint8_t AttrAt(int row, int col) { return CellAttr(row - 1, col - 1); }

std::string ScreenText() {
  std::string out;
  for (int r = 1; r <= ScreenRows(); ++r) {
    out += Cp437ToUtf8(RowBytes(r));
    out += '\n';
  }
  return out;
}

namespace {
// The colours of a VGA text screen, by PC colour number.
constexpr const char* kPcColours[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                        "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                        "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
constexpr int kCellWidth = 9, kCellHeight = 16;

// Quotes stay as they are, because the result is used only between tags, not inside an attribute.
std::string XmlText(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}
}  // namespace

std::string PageSvg(bool monochrome) {
  const int rows = ScreenRows(), cols = ScreenColumns();
  const std::string w = std::to_string(cols * kCellWidth), h = std::to_string(rows * kCellHeight);
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " +
      h + "\" font-family=\"DejaVu Sans Mono, monospace\" " +
      "font-size=\"15\" xml:space=\"preserve\">\n<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int r = 0; r < rows; ++r) {
    // One background and one text element per run of cells of one attribute.
    for (int c = 0; c < cols;) {
      const uint8_t attr = CellAttr(r, c);
      int end = c;
      std::string bytes;
      // The first cell always matches its own attribute, so a run holds at least one cell and the
      // loop over c moves forward.
      while (end < cols && CellAttr(r, end) == attr) {
        uint8_t ch = CellChar(r, end++);
        bytes += char(ch == 0 ? ' ' : ch);
      }
      // With blinking on, the top bit is not part of the colour: 0x9F has background 1 then, and 9
      // with blinking off.
      const int bg = BlinkEnabled() ? (attr >> 4) & 7 : attr >> 4;
      const char* back = kPcColours[bg];
      const char* ink = kPcColours[attr & 15];
      std::string extra;
      bool visible = true;
      if (monochrome) {
        // Grey on black, white for bold; reverse video black on grey, dim
        // text there dark grey; underlined text underlined.
        const MonoLook look = MonoLookOf(attr, BlinkEnabled());
        back = look.reverse ? "#aaaaaa" : "#000000";
        ink = look.reverse ? (look.dim ? "#555555" : "#000000") : (look.bold ? "#ffffff" : "#aaaaaa");
        if (look.underline) extra = " text-decoration=\"underline\"";
        visible = !look.hidden;
      }
      const std::string x = std::to_string(c * kCellWidth), y = std::to_string(r * kCellHeight);
      const std::string len = std::to_string((end - c) * kCellWidth);
      out += "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + len + "\" height=\"" + std::to_string(kCellHeight) +
             "\" fill=\"" + back + "\"/>";
      if (visible && bytes.find_first_not_of(' ') != std::string::npos) {
        // The baseline lies 12 pixels below the cell's top, and textLength holds the run to its
        // cells (5 cells are 45 pixels) whatever the font's own width.
        out += "<text x=\"" + x + "\" y=\"" + std::to_string(r * kCellHeight + 12) + "\" textLength=\"" + len +
               "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + ink + "\"" + extra + ">" +
               XmlText(Cp437ToUtf8(bytes)) + "</text>";
      }
      out += "\n";
      c = end;
    }
  }
  out += "</svg>\n";
  return out;
}

int RunHeadless(const std::function<int()>& program, HeadlessFrontEnd& frontEnd) {
  FrontEnd* before = CurrentFrontEnd();
  AttachFrontEnd(&frontEnd);
  int code;
  try {
    code = program();
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const KeyboardGone&) {
    code = -1;
  }
  AttachFrontEnd(before);
  return code;
}

}  // namespace platform
