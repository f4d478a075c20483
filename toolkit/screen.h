// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest layer of the toolkit: addressing the text screen, writing
// characters and attributes straight into video memory, framed boxes with
// shadows, and the stack of overlapping windows whose backgrounds are saved
// and restored. Positions are 1-based (row 1 = top line, column 1 = left
// edge). The geometry is read from the BIOS data area at every call, so a
// mode change by the host between calls is honoured.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

// Toolkit error codes (the toolkit never raises run-time errors; it records
// its failures here, skips the operation and shows nothing).
namespace err {
constexpr int16_t kNone = 0;
constexpr int16_t kNoWindow = 1;        // needs an open window and there is none
constexpr int16_t kStackFull = 2;       // window stack holds 50 windows
constexpr int16_t kNothingToClose = 3;  // close with no window open
constexpr int16_t kReleaseFailed = 4;   // a saved area could not be released
constexpr int16_t kNoMemory = 5;        // no memory for a saved area
constexpr int16_t kMenusTooDeep = 12;   // menus nested deeper than 10
}  // namespace err

constexpr int kMaxWindows = 50;
constexpr int kMaxMenuLevels = 10;

// Screen geometry as the BIOS data area holds it right now.
struct Geometry {
  uint16_t segment = 0;    // B000h for mode 7, otherwise B800h
  uint16_t pageStart = 0;  // byte offset of the page in the segment
  int columns = 80;
  int rows = 25;
  int adapterClass = 0;  // 4 VGA/MCGA, 3 EGA, 2 colour, 1 mono, 0 unknown
  int activePage = 0;
};
// Reads the geometry; below EGA class it also stores 24 into the BIOS rows
// byte, as the adapter does not keep it.
Geometry ReadGeometry();

// One window-stack entry.
struct WindowEntry {
  uint8_t row = 0, col = 0, height = 0, width = 0;
  uint8_t attr = 0;            // 0 = not drawn, only reserved and saved
  uint8_t shadow = 0;          // 0 none, 1 lower left, 2 (and above) lower right
  bool held = false;           // a saved area is held for this slot
  std::vector<uint8_t> saved;  // cells under frame and shadow, 2 bytes each
};

// The toolkit's program-wide state: window stack, error code, menu state,
// help-line attributes, mouse flag and the key reader's idle hook. The
// active colour scheme lives in the colour block (colours.h) and is reset
// together with this state.
struct ToolkitState {
  int16_t count = 0;                // windows on the stack, 0..50
  WindowEntry window[kMaxWindows];  // entry n (1-based) is window[n - 1]
  int16_t error = 0;

  // Pull-down menus.
  int16_t menuLevel = 0;
  bool levelOpen[kMaxMenuLevels] = {};
  int16_t chosen = 0;
  int16_t savedCount = 0;

  // Key-help line: attributes remembered between calls.
  uint8_t helpNormal = 0x74;
  uint8_t helpHighlight = 0x70;

  // Mouse.
  bool mouseInUse = false;
  int cellScale = 8;

  // Called by the key reader before each poll of the keyboard.
  std::function<void()> idleHook;
};

ToolkitState& Toolkit();
// Fresh state (for tests): empty stack, error 0, menu level 0, help-line
// attributes 74h/70h, mouse off, no idle hook, active colour scheme as at
// program start. Touches neither the screen nor the BIOS.
void ResetToolkit();
// The toolkit initialisation, the first statement of each program: fresh
// state, reads the video geometry, resets the mouse driver, and switches
// the display to 16 background colours with blinking off.
void InitToolkit();

// Toolkit error query.
int16_t ToolkitError();
// Records a toolkit failure (used by the toolkit's own units).
void SetToolkitError(int16_t code);

// Frame and shadow. attr 0 takes the attribute found at (row, col). With
// fill non-zero the interior is cleared to blanks in attr.
void DrawBox(int row, int col, int height, int width, int attr, int style, int shadow, int fill);

// Window stack.
void OpenWindow(int row, int col, int height, int width, int attr, int style, int shadow);
void CloseWindow();
// position 1..3 on the top frame line (left, centre, right), 4..6 and above
// on the bottom frame line.
void WindowTitle(int position, const std::string& text, int attr);
// Characters only, at (window row + row, window col + col).
void WindowPrint(int row, int col, const std::string& text);
// Window count query / set (the menus work in reserved slots).
int16_t WindowCount();
void SetWindowCount(int16_t count);
// Window record query: the topmost window (all 0 when there is none).
void WindowRecord(uint8_t& row, uint8_t& col, uint8_t& height, uint8_t& width, uint8_t& attr, uint8_t& shadow);

// Print at position: text with attr, from (row, col) on; a text longer than
// the row continues on the next row.
void PrintAt(int row, int col, const std::string& text, int attr);
// Print characters at position: the cells keep their attributes.
void PrintCharsAt(int row, int col, const std::string& text);
// Attribute bytes only, count cells from (row, col).
void PaintAttr(int row, int col, int count, int attr);
// Cell (row, col) as it is on the page.
uint8_t CharAt(int row, int col);
uint8_t AttrOf(int row, int col);

// Save area / restore area: the cells of the rectangle, 2 bytes per cell,
// row by row. Cells outside the screen are skipped both ways.
void SaveArea(int row, int col, int height, int width, std::vector<uint8_t>& buffer);
void RestoreArea(int row, int col, int height, int width, const std::vector<uint8_t>& buffer);

// One video BIOS scroll call: AH = function (6 up, 7 down), AL = lines,
// BH = attr, CH/CL = top/left, DH/DL = bottom/right, passed unchanged
// (0-based); function 6 with lines 0 clears the rectangle to attr.
void ScrollWindow(int top, int left, int bottom, int right, int function, int lines, int attr);

// Hardware cursor of the active page (1-based positions).
void HideCursor();
void ShowCursor();
void SetCursor(int row, int col);
void GetCursor(int& row, int& col);

}  // namespace toolkit
