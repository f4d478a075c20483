// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/keyboard.h"

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace toolkit {

namespace {
using platform::kBiosDataSeg;
namespace bda = platform::bda;

bool KeyWaiting() {
  platform::Regs r;
  r.set_ah(0x01);
  platform::Int16(r);
  return !r.zf;
}

uint16_t TakeKey() {
  platform::Regs r;
  r.set_ah(0x00);
  platform::Int16(r);
  return r.ax;
}
}  // namespace

std::string WaitKey() {
  while (!KeyWaiting()) {
  }
  uint16_t word = TakeKey();
  uint8_t ch = uint8_t(word & 0xFF);
  if (ch != 0) return std::string(1, char(ch));
  return std::string{char(0), char(word >> 8)};
}

void WaitKey(std::string& key) { key = WaitKey(); }

KeyPress ReadKey() {
  ToolkitState& s = Toolkit();
  do {
    if (s.idleHook) s.idleHook();
  } while (!KeyWaiting());
  KeyPress k;
  k.word = TakeKey();
  k.shift = platform::PeekB(kBiosDataSeg, bda::kShiftState);
  // A character without a scan code was typed with Alt on the keypad.
  if (k.Scan() == 0) k.shift |= 0x08;
  return k;
}

void SetIdleHook(std::function<void()> hook) { Toolkit().idleHook = std::move(hook); }

int LastKey() {
  uint16_t head = platform::PeekW(kBiosDataSeg, bda::kKbdHead);
  // The key taken last sits just before the head; at the start of the ring
  // it is the last word of the buffer.
  if (head == platform::PeekW(kBiosDataSeg, bda::kKbdStart)) head = platform::PeekW(kBiosDataSeg, bda::kKbdEnd);
  return LastKeyCode(platform::PeekW(kBiosDataSeg, uint16_t(head - 2)));
}

void PutKeys(const uint16_t* keys, int count) {
  uint16_t start = platform::PeekW(kBiosDataSeg, bda::kKbdStart);
  platform::PokeW(kBiosDataSeg, bda::kKbdHead, start);
  platform::PokeW(kBiosDataSeg, bda::kKbdTail, start);
  if (count > 15) count = 15;
  for (int i = 0; i < count; ++i) platform::KeyboardPut(keys[i]);
}

void MouseReset() {
  ToolkitState& s = Toolkit();
  platform::Regs r;
  r.ax = 0x0000;
  platform::Int33(r);
  s.mouseInUse = r.ax == 0xFFFF;
  if (!s.mouseInUse) return;
  bool mono = platform::PeekB(kBiosDataSeg, bda::kVideoMode) == 7;
  r = {};
  r.ax = 0x000A;
  r.bx = 0x0000;  // software text cursor
  r.cx = mono ? 0x7FFF : 0xFFFF;
  r.dx = mono ? 0x7700 : 0xF700;
  platform::Int33(r);
  s.cellScale = 8;
}

void MouseOff() { Toolkit().mouseInUse = false; }
bool MouseInUse() { return Toolkit().mouseInUse; }

int FileExists(const std::string& spec) {
  // Normal, read-only, hidden, system, directory and archive entries.
  return dos::FindFirst(spec, 0x37) ? -1 : 0;
}

}  // namespace toolkit
