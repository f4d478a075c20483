// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/screen.h"

#include <new>

#include "platform/machine/machine.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"

namespace toolkit {

namespace {

using platform::kBiosDataSeg;
using platform::bda::kColumns;

// Display combination codes of VGA and MCGA adapters.
bool KnownDisplayCode(uint8_t code) { return code == 0x07 || code == 0x08 || (code >= 0x0A && code <= 0x0C); }

// Probes from the newest adapter to the oldest, since a later test means something only once the
// earlier ones have failed. Function 1A00h echoes 1Ah in AL when the BIOS supports it; function
// 12h with BL = 10h changes BL on an EGA; the last resort is the equipment word's initial video
// mode in bits 4-5.
int AdapterClass() {
  platform::Regs r;
  r.ax = 0x1A00;
  platform::Int10(r);
  if (r.al() == 0x1A && KnownDisplayCode(r.bl())) return 4;
  r = {};
  r.set_ah(0x12);
  r.bx = 0x0010;
  platform::Int10(r);
  // BL still holding the 10h passed in means the BIOS did not serve the call, so the adapter is
  // older than EGA.
  if (r.bl() != 0x10) return 3;
  switch (platform::Int11() & 0x30) {
    case 0x30: return 1;
    case 0x10:
    case 0x20: return 2;
    default: return 0;
  }
}

// Offset of a cell inside the page's segment; index counts cells from the
// top-left corner.
uint8_t* CellByIndex(const Geometry& g, long index) {
  // A cell is two bytes, character then attribute, hence the factor 2: with page start 1000h, cell
  // 81 lies at 10A2h. The cast keeps the offset within 16 bits.
  return platform::MemoryAt(g.segment, uint16_t(g.pageStart + index * 2));
}

// The cell at (row, col) when it lies on the screen, nullptr otherwise.
uint8_t* ScreenCell(const Geometry& g, int row, int col) {
  // Clips at the row's right edge, unlike WriteLinear: on an 80-column screen, column 81 gives
  // nullptr here and not column 1 of the next row.
  if (row < 1 || row > g.rows || col < 1 || col > g.columns) return nullptr;
  return CellByIndex(g, long(row - 1) * g.columns + (col - 1));
}

// A text running on from (row, col) continues on the next row, as in video
// memory; only the end of the page stops it.
template <class Write>
void WriteLinear(const Geometry& g, int row, int col, size_t count, Write write) {
  // Signed arithmetic lets a text start before the page. With 80 columns, four characters from (1,
  // 79) get indices 78 to 81, so the last two land in columns 1 and 2 of row 2.
  long first = long(row - 1) * g.columns + (col - 1);
  long cells = long(g.rows) * g.columns;
  for (size_t i = 0; i < count; ++i) {
    long index = first + long(i);
    // Skips the cell without ending the loop, because a text with a negative start can still run
    // into the page: from (1, 0) the first character is dropped and the second lands in column 1.
    if (index < 0 || index >= cells) continue;
    write(CellByIndex(g, index), i);
  }
}

struct FrameChars {
  uint8_t topLeft, topRight, left, right, bottomLeft, bottomRight, top, bottom;
};

FrameChars FrameOf(int style) {
  static const FrameChars frames[] = {
      {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // 0: blanks
      {0xDA, 0xBF, 0xB3, 0xB3, 0xC0, 0xD9, 0xC4, 0xC4},  // ┌┐│└┘─
      {0xC9, 0xBB, 0xBA, 0xBA, 0xC8, 0xBC, 0xCD, 0xCD},  // ╔╗║╚╝═
      {0xD6, 0xB7, 0xBA, 0xBA, 0xD3, 0xBD, 0xC4, 0xC4},  // ╓╖║╙╜─
      {0xD5, 0xB8, 0xB3, 0xB3, 0xD4, 0xBE, 0xCD, 0xCD},  // ╒╕│╘╛═
      {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDF},  // █ with ▄ and ▀
      {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},  // ▒
      {0x5F, 0x5F, 0x20, 0x20, 0x5F, 0x5F, 0x5F, 0x5F},  // underscores
      {0xD6, 0xBF, 0xBA, 0xB3, 0xC8, 0xBE, 0xC4, 0xCD},  // mixed, double left
      {0xDA, 0xB7, 0xB3, 0xBA, 0xD4, 0xBC, 0xC4, 0xCD},  // mixed, double right
  };
  // The clamping keeps the index within the ten table rows, so a style below 0 draws blanks and
  // one above 9 draws style 9.
  if (style <= 0) return frames[0];
  if (style >= 9) return frames[9];
  return frames[style];
}

// The rectangle a window saves: its frame plus the shadow.
struct Rect {
  int row, col, height, width;
};

// Has to cover the cells DrawBox darkens, or closing the window would leave shadow behind. A 4 by
// 20 window at (5, 10) with shadow 1 saves 5 rows by 22 columns from (5, 8).
Rect SavedRect(const WindowEntry& w) {
  Rect r{w.row, w.col, w.height, w.width};
  if (w.shadow >= 1) {
    r.width += 2;
    r.height += 1;
  }
  if (w.shadow == 1) r.col -= 2;
  return r;
}

void PutCell(const Geometry& g, int row, int col, uint8_t ch, uint8_t attr) {
  if (uint8_t* c = ScreenCell(g, row, col)) {
    c[0] = ch;
    c[1] = attr;
  }
}

void PutAttr(const Geometry& g, int row, int col, uint8_t attr) {
  if (uint8_t* c = ScreenCell(g, row, col)) c[1] = attr;
}

void FrameLine(const Geometry& g, int row, int col, int width, uint8_t first, uint8_t middle, uint8_t last,
               uint8_t attr) {
  PutCell(g, row, col, first, attr);
  for (int i = 1; i <= width - 2; ++i) PutCell(g, row, col + i, middle, attr);
  // A width of 1 keeps just the first character, and a width of 2 has both corners with nothing
  // between them.
  if (width >= 2) PutCell(g, row, col + width - 1, last, attr);
}

}  // namespace

Geometry ReadGeometry() {
  Geometry g;
  uint8_t mode = platform::PeekB(kBiosDataSeg, platform::bda::kVideoMode);
  g.segment = mode == 7 ? platform::kMonoVideoSeg : platform::kColourVideoSeg;
  g.pageStart = platform::PeekW(kBiosDataSeg, platform::bda::kPageStart);
  g.columns = platform::PeekW(kBiosDataSeg, kColumns);
  g.activePage = platform::PeekB(kBiosDataSeg, platform::bda::kActivePage);
  g.adapterClass = AdapterClass();
  if (g.adapterClass < 3) {
    // These adapters keep no rows byte; later readers find the 25 rows.
    platform::PokeB(kBiosDataSeg, platform::bda::kRows, 24);
    g.rows = 25;
  } else if (mode == 7) {
    g.rows = 25;
  } else {
    // The BIOS byte holds the number of the last row counted from 0, so 24 means 25 rows and 49
    // means 50.
    g.rows = platform::PeekB(kBiosDataSeg, platform::bda::kRows) + 1;
  }
  return g;
}

// The state is built on the first call and lives until the program ends. ResetToolkit assigns into
// the same object, so references obtained earlier stay valid but see the fresh values.
ToolkitState& Toolkit() {
  static ToolkitState state;
  return state;
}

void ResetToolkit() {
  Toolkit() = ToolkitState{};
  ResetScheme();
}

void InitToolkit() {
  ResetToolkit();
  // The result is dropped; the call matters for its side effect of storing the rows byte on
  // adapters below EGA class.
  ReadGeometry();
  MouseReset();
  // 16 background colours: attributes 80h and above show a bright
  // background instead of blinking.
  platform::Regs r;
  r.ax = 0x1003;
  r.bx = 0x0000;
  platform::Int10(r);
}

int16_t ToolkitError() { return Toolkit().error; }
void SetToolkitError(int16_t code) { Toolkit().error = code; }

void DrawBox(int row, int col, int height, int width, int attr, int style, int shadow, int fill) {
  Geometry g = ReadGeometry();
  FrameChars f = FrameOf(style);
  // Must be read before the first FrameLine, which overwrites this corner cell. A corner off the
  // screen gives 07h.
  if (attr == 0) {
    const uint8_t* c = ScreenCell(g, row, col);
    attr = c ? c[1] : 0x07;
  }
  uint8_t a = uint8_t(attr);
  FrameLine(g, row, col, width, f.topLeft, f.top, f.topRight, a);
  for (int r = row + 1; r <= row + height - 2; ++r) {
    PutCell(g, r, col, f.left, a);
    // With fill 0 the interior keeps its contents and just the frame is redrawn, as the menus do
    // for a level that is still open.
    if (fill != 0)
      for (int i = 1; i <= width - 2; ++i) PutCell(g, r, col + i, ' ', a);
    if (width >= 2) PutCell(g, r, col + width - 1, f.right, a);
  }
  // A one-row box gets its bottom line over the top line.
  if (height >= 1) FrameLine(g, row + height - 1, col, width, f.bottomLeft, f.bottom, f.bottomRight, a);

  // The shadow darkens what lies under it; its characters stay visible.
  constexpr uint8_t kShadowAttr = 0x07;
  // The shadow is the box moved one row down and two columns sideways, less the part the box
  // hides. A 5 by 20 box at (3, 10) with shadow 2 darkens columns 12 to 31 of row 8 and columns 30
  // and 31 of rows 4 to 8.
  if (shadow == 1) {
    for (int i = 0; i < width; ++i) PutAttr(g, row + height, col - 2 + i, kShadowAttr);
    for (int r = row + 1; r <= row + height; ++r) {
      PutAttr(g, r, col - 2, kShadowAttr);
      PutAttr(g, r, col - 1, kShadowAttr);
    }
  } else if (shadow == 2) {
    for (int i = 0; i < width; ++i) PutAttr(g, row + height, col + 2 + i, kShadowAttr);
    for (int r = row + 1; r <= row + height; ++r) {
      PutAttr(g, r, col + width, kShadowAttr);
      PutAttr(g, r, col + width + 1, kShadowAttr);
    }
  }
}

void OpenWindow(int row, int col, int height, int width, int attr, int style, int shadow) {
  ToolkitState& s = Toolkit();
  if (s.count >= kMaxWindows) {
    s.error = err::kStackFull;
    return;
  }
  // The entry counts even if its background cannot be saved below, so the caller's CloseWindow
  // still pairs with this call; it then restores nothing.
  ++s.count;
  WindowEntry& w = s.window[s.count - 1];
  // The record keeps bytes while DrawBox gets the full integers, so position and size must lie in
  // 0..255 for the saved area to match the drawn box.
  w.row = uint8_t(row);
  w.col = uint8_t(col);
  w.height = uint8_t(height);
  w.width = uint8_t(width);
  w.attr = uint8_t(attr);
  w.shadow = uint8_t(shadow);

  Rect r = SavedRect(w);
  // The slot may still hold the area of a window the menus left behind.
  std::vector<uint8_t>().swap(w.saved);
  w.held = false;
  try {
    w.saved.resize(size_t(r.height > 0 ? r.height : 0) * size_t(r.width > 0 ? r.width : 0) * 2);
    w.held = true;
  } catch (const std::bad_alloc&) {
    s.error = err::kNoMemory;
  }
  // The background has to be copied before DrawBox paints over it.
  if (w.held) SaveArea(r.row, r.col, r.height, r.width, w.saved);

  if (w.attr != 0) DrawBox(row, col, height, width, attr, style, shadow, 1);
}

// Windows must be closed in the reverse order of opening, because each saved area holds the screen
// as it was when that window opened, including the windows beneath it.
void CloseWindow() {
  ToolkitState& s = Toolkit();
  if (s.count <= 0) {
    s.error = err::kNothingToClose;
    return;
  }
  WindowEntry& w = s.window[s.count - 1];
  if (w.held) {
    Rect r = SavedRect(w);
    RestoreArea(r.row, r.col, r.height, r.width, w.saved);
  }
  // Swapping with an empty vector releases the memory; clear() would keep the capacity in the
  // slot.
  std::vector<uint8_t>().swap(w.saved);
  w.held = false;
  --s.count;
}

void WindowTitle(int position, const std::string& text, int attr) {
  ToolkitState& s = Toolkit();
  if (s.count <= 0) {
    s.error = err::kNoWindow;
    return;
  }
  const WindowEntry& w = s.window[s.count - 1];
  int len = int(text.size());
  int place = position < 1 ? 1 : position > 6 ? 6 : position;
  int row = place <= 3 ? w.row : w.row + w.height - 1;
  int col;
  // For a window at column 10, width 20 and a title of 5 characters, left starts at 12, centre at
  // 10 + 10 - 2 = 18 and right at 10 + 20 - 2 - 5 = 23. Left and right both leave two frame cells
  // at their end. A longer title is not cut to the frame.
  switch (place) {
    case 2:
    case 5: col = w.col + w.width / 2 - len / 2; break;
    case 3:
    case 6: col = w.col + w.width - 2 - len; break;
    default: col = w.col + 2; break;
  }
  PrintAt(row, col, text, attr);
}

void WindowPrint(int row, int col, const std::string& text) {
  ToolkitState& s = Toolkit();
  if (s.count <= 0) {
    s.error = err::kNoWindow;
    return;
  }
  const WindowEntry& w = s.window[s.count - 1];
  // Offsets count from the frame's corner, so (1, 1) is the first cell inside and row 0 is the top
  // frame line. The text is not clipped at the window's edge.
  PrintCharsAt(w.row + row, w.col + col, text);
}

int16_t WindowCount() { return Toolkit().count; }

// Moves the top of the stack without opening, closing or redrawing a window; entries above the new
// count keep their saved areas. The menus rely on this: level 1 sets 41, so its OpenWindow takes
// entry 42. The limits keep window[count - 1] inside the array.
void SetWindowCount(int16_t count) {
  if (count < 0) count = 0;
  if (count > kMaxWindows) count = kMaxWindows;
  Toolkit().count = count;
}

void WindowRecord(uint8_t& row, uint8_t& col, uint8_t& height, uint8_t& width, uint8_t& attr, uint8_t& shadow) {
  const ToolkitState& s = Toolkit();
  if (s.count <= 0) {
    row = col = height = width = attr = shadow = 0;
    return;
  }
  const WindowEntry& w = s.window[s.count - 1];
  row = w.row;
  col = w.col;
  height = w.height;
  width = w.width;
  attr = w.attr;
  shadow = w.shadow;
}

void PrintAt(int row, int col, const std::string& text, int attr) {
  Geometry g = ReadGeometry();
  WriteLinear(g, row, col, text.size(), [&](uint8_t* c, size_t i) {
    c[0] = uint8_t(text[i]);
    c[1] = uint8_t(attr);
  });
}

void PrintCharsAt(int row, int col, const std::string& text) {
  Geometry g = ReadGeometry();
  WriteLinear(g, row, col, text.size(), [&](uint8_t* c, size_t i) { c[0] = uint8_t(text[i]); });
}

void PaintAttr(int row, int col, int count, int attr) {
  // Has to come before the conversion to size_t, which would turn a negative count into a huge
  // one.
  if (count <= 0) return;
  Geometry g = ReadGeometry();
  WriteLinear(g, row, col, size_t(count), [&](uint8_t* c, size_t) { c[1] = uint8_t(attr); });
}

uint8_t CharAt(int row, int col) {
  Geometry g = ReadGeometry();
  const uint8_t* c = ScreenCell(g, row, col);
  // The 0 for a position off the screen cannot be told from a cell that really holds 0.
  return c ? c[0] : 0;
}

uint8_t AttrOf(int row, int col) {
  Geometry g = ReadGeometry();
  const uint8_t* c = ScreenCell(g, row, col);
  return c ? c[1] : 0;
}

void SaveArea(int row, int col, int height, int width, std::vector<uint8_t>& buffer) {
  if (height <= 0 || width <= 0) return;
  Geometry g = ReadGeometry();
  size_t need = size_t(height) * size_t(width) * 2;
  if (buffer.size() < need) buffer.resize(need);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (const uint8_t* cell = ScreenCell(g, row + r, col + c)) {
        // The offset depends on the rectangle alone, so skipped cells keep their place and
        // RestoreArea finds the others again. In a rectangle 22 wide, row offset 2 and column
        // offset 3 give (44 + 3) * 2 = 94.
        size_t at = (size_t(r) * size_t(width) + size_t(c)) * 2;
        buffer[at] = cell[0];
        buffer[at + 1] = cell[1];
      }
}

void RestoreArea(int row, int col, int height, int width, const std::vector<uint8_t>& buffer) {
  if (height <= 0 || width <= 0) return;
  // A buffer too short for the rectangle restores nothing at all, which avoids both a partial
  // picture and a read past its end.
  if (buffer.size() < size_t(height) * size_t(width) * 2) return;
  Geometry g = ReadGeometry();
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (uint8_t* cell = ScreenCell(g, row + r, col + c)) {
        size_t at = (size_t(r) * size_t(width) + size_t(c)) * 2;
        cell[0] = buffer[at];
        cell[1] = buffer[at + 1];
      }
}

void HideCursor() {
  platform::Regs r;
  r.set_ah(0x01);
  r.cx = 0x2000;  // start line bit 5: no cursor
  platform::Int10(r);
}

void ShowCursor() {
  bool mono = platform::PeekB(kBiosDataSeg, platform::bda::kVideoMode) == 7;
  platform::Regs r;
  r.set_ah(0x01);
  // CH and CL are the cursor's first and last scan lines: 11 and 12 in mode 7, 6 and 7 otherwise,
  // an underline at the foot of the cell.
  r.cx = mono ? 0x0B0C : 0x0607;
  platform::Int10(r);
}

void SetCursor(int row, int col) {
  platform::Regs r;
  r.set_ah(0x02);
  r.set_bh(platform::PeekB(kBiosDataSeg, platform::bda::kActivePage));
  // The BIOS counts from 0 with the row in DH and the column in DL, so (25, 80) becomes 184Fh. The
  // masks stop a negative column from spilling into the row byte.
  r.dx = uint16_t(((row - 1) & 0xFF) << 8 | ((col - 1) & 0xFF));
  platform::Int10(r);
}

void GetCursor(int& row, int& col) {
  platform::Regs r;
  r.set_ah(0x03);
  r.set_bh(platform::PeekB(kBiosDataSeg, platform::bda::kActivePage));
  platform::Int10(r);
  row = r.dh() + 1;
  col = r.dl() + 1;
}

void ScrollWindow(int top, int left, int bottom, int right, int function, int lines, int attr) {
  platform::Regs r;
  r.set_ah(uint8_t(function));
  r.set_al(uint8_t(lines));
  r.set_bh(uint8_t(attr));
  // Each coordinate is cut to a byte before joining, so an oversized left value cannot alter top.
  r.cx = uint16_t((uint8_t(top) << 8) | uint8_t(left));
  r.dx = uint16_t((uint8_t(bottom) << 8) | uint8_t(right));
  platform::Int10(r);
}

}  // namespace toolkit
