// SPDX-License-Identifier: GPL-3.0-or-later
// The PC stand-in: real-mode memory (BIOS data area, text video page, PSP
// and environment block) and the BIOS services the programs call, by
// register, as the programs would call them. This layer is the only code
// that talks to Linux; everything above it sees bytes the way a DOS
// program does.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Registers of one software interrupt call.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0, di = 0;
  bool zf = false;  // zero flag on return (keyboard status)
  bool cf = false;  // carry flag on return (DOS failure)

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
};

// Segments the programs address.
constexpr uint16_t kBiosDataSeg = 0x0040;
constexpr uint16_t kColourVideoSeg = 0xB800;
constexpr uint16_t kMonoVideoSeg = 0xB000;

// BIOS data area offsets (segment 0040h).
namespace bda {
constexpr uint16_t kEquipment = 0x10;    // word
constexpr uint16_t kShiftState = 0x17;   // byte
constexpr uint16_t kKbdHead = 0x1A;      // word
constexpr uint16_t kKbdTail = 0x1C;      // word
constexpr uint16_t kKbdBuffer = 0x1E;    // 16 words
constexpr uint16_t kVideoMode = 0x49;    // byte
constexpr uint16_t kColumns = 0x4A;      // word
constexpr uint16_t kPageSize = 0x4C;     // word
constexpr uint16_t kPageStart = 0x4E;    // word
constexpr uint16_t kCursorPos = 0x50;    // 8 words, one per page (low col, high row)
constexpr uint16_t kCursorShape = 0x60;  // word (low end line, high start line)
constexpr uint16_t kActivePage = 0x62;   // byte
constexpr uint16_t kModeControl = 0x65;  // byte; bit 5 = blink enabled
constexpr uint16_t kKbdStart = 0x80;     // word
constexpr uint16_t kKbdEnd = 0x82;       // word
constexpr uint16_t kRows = 0x84;         // byte: rows - 1
constexpr uint16_t kCharHeight = 0x85;   // word
}  // namespace bda

// Real-mode memory, addressed as segment:offset.
uint8_t PeekB(uint16_t seg, uint16_t off);
uint16_t PeekW(uint16_t seg, uint16_t off);
void PokeB(uint16_t seg, uint16_t off, uint8_t value);
void PokeW(uint16_t seg, uint16_t off, uint16_t value);
// Direct pointer into memory (bulk copies of video cells).
uint8_t* MemoryAt(uint16_t seg, uint16_t off);

// Software interrupts used by the programs.
void Int10(Regs& r);  // video: 01 02 03 06 07 0F, 1003h, 1A00h, 12h/BL=10h
uint16_t Int11();     // equipment word
void Int16(Regs& r);  // keyboard: 00/10h take, 01/11h peek (zf = none), 02/12h shift
void Int17(Regs& r);  // printer: 00 print AL on port DX, 01 init, 02 status; AH = status
void Int33(Regs& r);  // mouse: 0 reset, 0Ah text cursor, others ignored
void Int21(Regs& r);  // DOS: 62h (PSP segment) only; files go through dos.h

// Keyboard, the interrupt side: a front end puts a key word into the BIOS
// ring buffer as the keyboard interrupt would. A full buffer drops the key.
bool KeyboardPut(uint16_t keyWord);
void SetShiftState(uint8_t state);
// Number of key words waiting in the ring buffer.
int KeyboardPending();

// Cold start of the machine: 80x25 colour text mode (mode 3), an empty
// keyboard buffer, blinking on (as the BIOS leaves it), the cursor at 0,0,
// a blank page, and an environment block that names own_path as the
// program's path ("C:\DIR\NAME" form).
void ResetMachine(int columns = 80, int rows = 25);

// The program's path as DOS would pass it in the environment block.
void SetOwnPath(const std::string& dosPath);

// Video page geometry and state as the BIOS data area holds it.
int ScreenColumns();
int ScreenRows();
uint16_t VideoSegment();
// Cell (row, col), both 0-based, of the active page: character and attribute.
uint8_t CellChar(int row, int col);
uint8_t CellAttr(int row, int col);
bool BlinkEnabled();
// Cursor of the active page, 0-based; hidden when the shape's bit 5 is set
// or the start line lies past the end line.
void CursorPosition(int& row, int& col);
bool CursorVisible();

// Free memory that the program can still allocate, in bytes.
int64_t FreeMemory();

// The screen image a launcher hands to an option: the page, the cursor and
// the blink switch, in a small file. Loaded into the page at start and
// written back at the end when MERIDAN_SCREEN names such a file.
bool LoadScreenImage(const std::string& path);
bool SaveScreenImage(const std::string& path);
// The image of the page as it stands onto an open file, with plain system
// calls only (a program ended by a signal writes it from the handler).
bool WriteScreenImage(int fd);

}  // namespace platform
