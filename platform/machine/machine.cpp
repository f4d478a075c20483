// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/frontend.h"
#include "platform/os/plain_file.h"
#include "platform/os/settings.h"

namespace platform {
namespace {

// One megabyte of real-mode address space; only the BIOS data area, the PSP
// with its environment and the video pages are ever touched, so the pages
// come from the system zeroed and only when first touched (a start-up that
// clears a megabyte spends most of its time on it).
struct RamPages {
  // The largest address Linear can form is FFFF:FFFF, which is 0xFFFF0 + 0xFFFF = 0x10FFEF. The
  // extra 64K keeps every segment:offset pair inside the mapping without wrapping at one megabyte.
  static constexpr size_t kSize = 0x100000 + 0x10000;
  uint8_t* base;
  RamPages() {
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    base = static_cast<uint8_t*>(p);
  }
  uint8_t& operator[](size_t i) { return base[i]; }
  // All zero again; pages never touched cost nothing.
  void Clear() { ::madvise(base, kSize, MADV_DONTNEED); }
};
// Mapped on the first call and kept until the process ends, so pointers from MemoryAt stay valid;
// Clear zeroes the contents but leaves the address alone.
RamPages& Ram() {
  static RamPages ram;
  return ram;
}

constexpr uint16_t kPspSeg = 0x0100;
constexpr uint16_t kEnvSeg = 0x0080;

// Null means no front end is attached: Tick, ShowPage and the scroll notice then do nothing, and a
// wait on an empty keyboard buffer throws KeyboardGone.
FrontEnd* g_frontEnd = nullptr;
bool g_blink = true;

// Segment times 16 plus offset, so 0040:001A is 0x41A and B800:0000 is 0xB8000.
uint32_t Linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

void WriteEnvironment(const std::string& dosPath) {
  std::vector<uint8_t> env;
  const char* vars[] = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
  for (const char* v : vars) {
    env.insert(env.end(), v, v + std::strlen(v));
    env.push_back(0);
  }
  env.push_back(0);  // end of the variables: two zero bytes in a row
  env.push_back(1);  // string count word
  env.push_back(0);
  env.insert(env.end(), dosPath.begin(), dosPath.end());
  env.push_back(0);
  uint8_t* base = MemoryAt(kEnvSeg, 0);
  // The block runs from linear 0x800 to 0xFFF and the PSP starts at 0x1000, so 0x800 bytes is all
  // the room there is. Clearing it first removes the tail of a longer earlier path.
  std::memset(base, 0, 0x800);
  // One byte less than the block is copied at most, so a path that gets cut still ends in a zero.
  std::memcpy(base, env.data(), std::min<size_t>(env.size(), 0x7FF));
}

int PageCells() { return ScreenColumns() * ScreenRows(); }

// Points at the character byte; the attribute is the byte after it. With 80 columns and page start
// 0, row 1, column 2 lies at (80 + 2) * 2 = 164. Row and column are not checked here, so callers
// must keep them on the page.
uint8_t* Cell(int row, int col) {
  return MemoryAt(VideoSegment(), uint16_t(PeekW(kBiosDataSeg, bda::kPageStart) + (row * ScreenColumns() + col) * 2));
}

// The window comes in CX (top, left) and DX (bottom, right), the line count in AL and the
// attribute for blanked cells in BH.
void ScrollRect(const Regs& r, bool up) {
  int top = r.ch(), left = r.cl(), bottom = r.dh(), right = r.dl();
  int rows = ScreenRows(), cols = ScreenColumns();
  if (bottom >= rows) bottom = rows - 1;
  if (right >= cols) right = cols - 1;
  // Also catches a window that lies wholly off the page, since clipping has pulled bottom or right
  // in front of top or left.
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = r.al();
  // Zero lines means blank the whole window. A count that would push every row out comes to the
  // same thing, so both take one path and the loops below can rely on 0 < lines < height.
  if (lines >= height) lines = 0;
  // The front end is told before any cell moves, with the clipped window and the adjusted line
  // count.
  if (g_frontEnd) g_frontEnd->OnScroll(ScrollOp{top, left, bottom, right, lines, up, r.bh()});
  int width = right - left + 1;
  auto blankRow = [&](int row) {
    for (int c = left; c <= right; ++c) {
      Cell(row, c)[0] = ' ';
      Cell(row, c)[1] = r.bh();
    }
  };
  if (lines == 0) {
    for (int row = top; row <= bottom; ++row) blankRow(row);
    return;
  }
  if (up) {
    // Runs downwards so that each source row is read before it is overwritten. For rows 5 to 9 and
    // 2 lines, 7 goes to 5, 8 to 6 and 9 to 7, then rows 8 and 9 are blanked.
    for (int row = top; row + lines <= bottom; ++row)
      std::memmove(Cell(row, left), Cell(row + lines, left), size_t(width) * 2);
    for (int row = bottom - lines + 1; row <= bottom; ++row) blankRow(row);
  } else {
    // Runs upwards for the same reason: with rows 5 to 9 and 2 lines, 7 goes to 9, 6 to 8 and 5 to
    // 7, which leaves 5 and 6 to blank.
    for (int row = bottom; row - lines >= top; --row)
      std::memmove(Cell(row, left), Cell(row - lines, left), size_t(width) * 2);
    for (int row = top; row < top + lines; ++row) blankRow(row);
  }
}

// Steps one word and wraps at the end of the ring: with the bounds ResetMachine sets, 0x3C is
// followed by 0x1E, because 0x3E is already past the last slot.
uint16_t KbdNext(uint16_t ptr) {
  ptr = uint16_t(ptr + 2);
  if (ptr >= PeekW(kBiosDataSeg, bda::kKbdEnd)) ptr = PeekW(kBiosDataSeg, bda::kKbdStart);
  return ptr;
}

// Waits until a key is in the buffer; without a front end the keyboard is
// gone and the program ends.
void WaitForKey() {
  // The buffer is checked again after each wait, so a return from WaitForInput that brought no key
  // only starts another round.
  while (KeyboardPending() == 0) {
    dos::HandOverWrites();  // what the user saved is the system's before the next key
    if (!g_frontEnd) throw KeyboardGone{};
    g_frontEnd->WaitForInput(-1);
  }
}

}  // namespace

uint8_t* MemoryAt(uint16_t seg, uint16_t off) { return &Ram()[Linear(seg, off)]; }
uint8_t PeekB(uint16_t seg, uint16_t off) { return Ram()[Linear(seg, off)]; }
uint16_t PeekW(uint16_t seg, uint16_t off) {
  // Low byte first, as on the PC. The offset wraps at 64K, so a word at offset FFFF takes its high
  // byte from offset 0 of the same segment.
  return uint16_t(PeekB(seg, off) | (PeekB(seg, uint16_t(off + 1)) << 8));
}
void PokeB(uint16_t seg, uint16_t off, uint8_t value) { Ram()[Linear(seg, off)] = value; }
void PokeW(uint16_t seg, uint16_t off, uint16_t value) {
  PokeB(seg, off, uint8_t(value & 0xFF));
  PokeB(seg, uint16_t(off + 1), uint8_t(value >> 8));
}

void AttachFrontEnd(FrontEnd* frontEnd) { g_frontEnd = frontEnd; }
FrontEnd* CurrentFrontEnd() { return g_frontEnd; }
void Tick() {
  if (g_frontEnd) g_frontEnd->Tick();
}
void ShowPage() {
  if (g_frontEnd) g_frontEnd->Show();
}

int ScreenColumns() { return PeekW(kBiosDataSeg, bda::kColumns); }
// The data area holds the number of the last row, so a stored 24 means 25 rows.
int ScreenRows() { return PeekB(kBiosDataSeg, bda::kRows) + 1; }
uint16_t VideoSegment() { return PeekB(kBiosDataSeg, bda::kVideoMode) == 7 ? kMonoVideoSeg : kColourVideoSeg; }
uint8_t CellChar(int row, int col) { return Cell(row, col)[0]; }
uint8_t CellAttr(int row, int col) { return Cell(row, col)[1]; }
bool BlinkEnabled() { return g_blink; }

void CursorPosition(int& row, int& col) {
  // The mask keeps the index within the eight cursor words, one for each page.
  uint8_t page = PeekB(kBiosDataSeg, bda::kActivePage) & 7;
  uint16_t pos = PeekW(kBiosDataSeg, uint16_t(bda::kCursorPos + page * 2));
  // A stored word of 0x0A05 is row 10, column 5.
  row = pos >> 8;
  col = pos & 0xFF;
}

bool CursorVisible() {
  uint16_t shape = PeekW(kBiosDataSeg, bda::kCursorShape);
  uint8_t start = shape >> 8, end = shape & 0xFF;
  if (start & 0x20) return false;
  return (start & 0x1F) <= (end & 0x1F);
}

// Answers come back in the registers; a function not handled here leaves them as they were.
void Int10(Regs& r) {
  switch (r.ah()) {
    case 0x01: PokeW(kBiosDataSeg, bda::kCursorShape, r.cx); break;
    case 0x02: {
      uint8_t page = r.bh() & 7;
      PokeW(kBiosDataSeg, uint16_t(bda::kCursorPos + page * 2), r.dx);
      break;
    }
    case 0x03: {
      uint8_t page = r.bh() & 7;
      r.dx = PeekW(kBiosDataSeg, uint16_t(bda::kCursorPos + page * 2));
      r.cx = PeekW(kBiosDataSeg, bda::kCursorShape);
      break;
    }
    case 0x06:
    case 0x07: ScrollRect(r, r.ah() == 0x06); break;
    case 0x0F:
      r.set_al(PeekB(kBiosDataSeg, bda::kVideoMode));
      r.set_ah(uint8_t(ScreenColumns()));
      r.set_bh(PeekB(kBiosDataSeg, bda::kActivePage));
      break;
    case 0x10:
      if (r.al() == 0x03) {
        g_blink = r.bl() != 0;
        uint8_t ctl = PeekB(kBiosDataSeg, bda::kModeControl);
        // The switch is kept twice, in g_blink for BlinkEnabled and in bit 5 for programs that
        // read the data area: 0x29 becomes 0x09 when blinking is turned off.
        PokeB(kBiosDataSeg, bda::kModeControl, g_blink ? (ctl | 0x20) : (ctl & ~0x20));
      }
      break;
    case 0x12:
      if (r.bl() == 0x10) {  // EGA information: colour, 256K
        r.set_bh(0);
        r.set_bl(3);
        r.cx = 0x0009;
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {  // display combination: VGA with analog colour
        // AL = 1Ah on return is how a caller learns that this function is supported.
        r.set_al(0x1A);
        r.set_bl(0x08);
        r.set_bh(0x00);
      }
      break;
    default: break;
  }
}

uint16_t Int11() { return PeekW(kBiosDataSeg, bda::kEquipment); }

int KeyboardPending() {
  int head = PeekW(kBiosDataSeg, bda::kKbdHead);
  int tail = PeekW(kBiosDataSeg, bda::kKbdTail);
  int start = PeekW(kBiosDataSeg, bda::kKbdStart);
  int end = PeekW(kBiosDataSeg, bda::kKbdEnd);
  int size = end - start;
  // Before ResetMachine has set the ring bounds they are both zero; this keeps the remainder below
  // from dividing by zero.
  if (size <= 0) return 0;
  // Adding the size handles a tail that has wrapped behind the head. With head 0x3A, tail 0x20 and
  // size 32, -26 becomes 6 bytes, which is 3 keys.
  return ((tail - head) % size + size) % size / 2;
}

bool KeyboardPut(uint16_t keyWord) {
  uint16_t tail = PeekW(kBiosDataSeg, bda::kKbdTail);
  uint16_t next = KbdNext(tail);
  // Equal head and tail mean empty, so one slot must stay free: the 16-word ring holds 15 keys.
  if (next == PeekW(kBiosDataSeg, bda::kKbdHead)) return false;  // full: dropped
  PokeW(kBiosDataSeg, tail, keyWord);
  PokeW(kBiosDataSeg, bda::kKbdTail, next);
  return true;
}

void SetShiftState(uint8_t state) { PokeB(kBiosDataSeg, bda::kShiftState, state); }

void Int16(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      WaitForKey();
      uint16_t head = PeekW(kBiosDataSeg, bda::kKbdHead);
      r.ax = PeekW(kBiosDataSeg, head);
      // Taking a key only moves the head; the word itself stays in the buffer until a later key
      // overwrites it.
      PokeW(kBiosDataSeg, bda::kKbdHead, KbdNext(head));
      break;
    }
    case 0x01:
    case 0x11:
      if (KeyboardPending() == 0) dos::HandOverWrites();
      // A program asks this in a loop until a key comes (nothing else runs
      // meanwhile), so the answer waits for one: no wake-ups while idle.
      if (KeyboardPending() == 0 && g_frontEnd) g_frontEnd->WaitForInput(-1);
      if (KeyboardPending() == 0) {
        if (!g_frontEnd) throw KeyboardGone{};
        r.zf = true;
      } else {
        r.zf = false;
        // The head stays where it is, so a following 00h or 10h call returns this same key.
        r.ax = PeekW(kBiosDataSeg, PeekW(kBiosDataSeg, bda::kKbdHead));
      }
      break;
    case 0x02:
    case 0x12: r.set_al(PeekB(kBiosDataSeg, bda::kShiftState)); break;
    default: break;
  }
}

void Int17(Regs& r) {
  // DX counts printers from 0, while the dos functions are given numbers from 1.
  int port = r.dx + 1;
  switch (r.ah()) {
    case 0x00: r.set_ah(dos::PrinterWrite(port, r.al())); break;
    case 0x01: r.set_ah(dos::PrinterInit(port)); break;
    default: r.set_ah(dos::PrinterStatus(port)); break;
  }
}

void Int33(Regs& r) {
  switch (r.ax) {
    case 0x0000:  // reset: a two-button driver answers
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    default: break;
  }
}

void Int21(Regs& r) {
  if (r.ah() == 0x62) r.bx = kPspSeg;
}

// Rebuilds the whole memory but leaves the attached front end in place. It also writes a default
// program path, so SetOwnPath has to come after it.
void ResetMachine(int columns, int rows) {
  // Has to come first, since it wipes everything set below. The cursor positions and the shift
  // state are not written again and rely on these zeros.
  Ram().Clear();
  PokeW(kBiosDataSeg, bda::kEquipment, 0x0020);  // 80-column colour display
  PokeB(kBiosDataSeg, bda::kVideoMode, 3);
  PokeW(kBiosDataSeg, bda::kColumns, uint16_t(columns));
  PokeW(kBiosDataSeg, bda::kPageSize, uint16_t(columns * rows * 2));
  PokeW(kBiosDataSeg, bda::kPageStart, 0);
  PokeB(kBiosDataSeg, bda::kActivePage, 0);
  PokeB(kBiosDataSeg, bda::kRows, uint8_t(rows - 1));
  PokeW(kBiosDataSeg, bda::kCharHeight, 16);
  PokeB(kBiosDataSeg, bda::kModeControl, 0x29);
  PokeW(kBiosDataSeg, bda::kCursorShape, 0x0607);
  PokeW(kBiosDataSeg, bda::kKbdStart, bda::kKbdBuffer);
  PokeW(kBiosDataSeg, bda::kKbdEnd, bda::kKbdBuffer + 32);
  PokeW(kBiosDataSeg, bda::kKbdHead, bda::kKbdBuffer);
  PokeW(kBiosDataSeg, bda::kKbdTail, bda::kKbdBuffer);
  g_blink = true;
  uint8_t* video = MemoryAt(kColourVideoSeg, 0);
  // PageCells reads the columns and rows back from the data area, so they must have been stored by
  // now.
  for (int i = 0; i < PageCells(); ++i) {
    video[i * 2] = ' ';
    video[i * 2 + 1] = 0x07;
  }
  // Word 2Ch of the PSP holds the environment segment; a program gets there from the PSP segment
  // that Int21 function 62h returns.
  PokeW(kPspSeg, 0x2C, kEnvSeg);
  WriteEnvironment("C:\\MERIDAN\\PROGRAM");
}

void SetOwnPath(const std::string& dosPath) { WriteEnvironment(dosPath); }

int64_t FreeMemory() {
  std::string set = Setting("FREEMEM");
  // The setting is a decimal byte count and takes precedence over the system's figure; text that
  // does not start with a number gives 0.
  if (!set.empty()) return std::strtoll(set.c_str(), nullptr, 10);
  std::string info;
  if (ReadPlainFile("/proc/meminfo", 65536, info)) {
    // A line "MemAvailable:   1234567 kB".
    constexpr std::string_view kKey = "MemAvailable:";
    for (size_t at = 0; at < info.size();) {
      // Without a final newline find gives npos, and the minimum turns that into the end of the
      // text.
      const size_t end = std::min(info.find('\n', at), info.size());
      if (std::string_view(info).substr(at, end - at).starts_with(kKey))
        return std::strtoll(info.c_str() + at + kKey.size(), nullptr, 10) * 1024;
      at = end + 1;
    }
  }
  return 64 * 1024 * 1024;
}

// Image file: "MRDNSCR1", columns, rows, cursor row, cursor col, cursor
// shape (low, high), blink, then columns x rows cells.
namespace {
constexpr char kImageMagic[8] = {'M', 'R', 'D', 'N', 'S', 'C', 'R', '1'};
constexpr size_t kImageHead = sizeof kImageMagic + 7;
}  // namespace

// Every check comes before the first write to memory, so a false return leaves page, cursor and
// blink switch untouched.
bool LoadScreenImage(const std::string& path) {
  std::string image;
  if (!ReadPlainFile(path, kImageHead + 255 * 255 * 2, image) || image.size() < kImageHead) return false;
  if (std::memcmp(image.data(), kImageMagic, sizeof kImageMagic) != 0) return false;
  const auto* head = reinterpret_cast<const uint8_t*>(image.data() + sizeof kImageMagic);
  // The image is not fitted to another size: its dimensions must equal those of the current page.
  if (head[0] != ScreenColumns() || head[1] != ScreenRows()) return false;
  const size_t cells = static_cast<size_t>(head[0]) * head[1] * 2;
  // An 80x25 image needs 15 + 4000 bytes; anything after the cells is ignored.
  if (image.size() < kImageHead + cells) return false;
  std::memcpy(Cell(0, 0), image.data() + kImageHead, cells);
  PokeW(kBiosDataSeg, bda::kCursorPos, uint16_t((head[2] << 8) | head[3]));
  PokeW(kBiosDataSeg, bda::kCursorShape, uint16_t(head[4] | (head[5] << 8)));
  g_blink = head[6] != 0;
  return true;
}

// Builds the head in a fixed array on the stack and allocates nothing itself, as its use from a
// signal handler requires.
bool WriteScreenImage(int fd) {
  int row, col;
  CursorPosition(row, col);
  uint16_t shape = PeekW(kBiosDataSeg, bda::kCursorShape);
  uint8_t head[kImageHead];
  std::memcpy(head, kImageMagic, sizeof kImageMagic);
  const uint8_t rest[] = {
      uint8_t(ScreenColumns()), uint8_t(ScreenRows()),   uint8_t(row), uint8_t(col), uint8_t(shape & 0xFF),
      uint8_t(shape >> 8),      uint8_t(g_blink ? 1 : 0)};
  // Ties the field list to kImageHead, so a field added on one side only fails to compile.
  static_assert(sizeof rest == kImageHead - sizeof kImageMagic);
  std::memcpy(head + sizeof kImageMagic, rest, sizeof rest);
  return WriteAll(fd, head, sizeof head) == 0 && WriteAll(fd, Cell(0, 0), size_t(PageCells()) * 2) == 0;
}

bool SaveScreenImage(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  bool written = WriteScreenImage(fd);
  // close stands first so that the descriptor is released even when writing failed; an error
  // reported by close also counts as failure.
  return ::close(fd) == 0 && written;
}

}  // namespace platform
