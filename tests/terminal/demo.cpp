// SPDX-License-Identifier: GPL-3.0-or-later
// Manual demo of the terminal front end (not shipped): shows every code
// page 437 glyph, the 16 x 16 colours and the key word of the last key.
// ESC twice ends it; F2 switches blink, F3 scrolls the glyph window.
//   build/tests/terminal/terminal_demo
#include <cstdio>
#include <string>

#include "platform/machine/frontend.h"
#include "platform/machine/keywords.h"
#include "platform/machine/machine.h"
#include "platform/terminal/program.h"

using namespace platform;

namespace {

void Put(int r, int c, uint8_t ch, uint8_t attr) {
  PokeB(kColourVideoSeg, uint16_t((r * 80 + c) * 2), ch);
  PokeB(kColourVideoSeg, uint16_t((r * 80 + c) * 2 + 1), attr);
}

void Text(int r, int c, const std::string& s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); ++i) Put(r, c + int(i), uint8_t(s[i]), attr);
}

uint16_t TakeKey() {
  Regs r;
  r.set_ah(0);
  Int16(r);
  return r.ax;
}

void Blink(bool on) {
  Regs r;
  r.ax = 0x1003;
  r.set_bl(on ? 1 : 0);
  Int10(r);
}

int Demo() {
  Blink(false);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) Put(r, c, ' ', 0x17);
  Text(0, 0, " Terminal demo: keys show their BIOS word; ESC ESC ends, F2 blink, F3 scroll ", 0x70);
  for (int code = 0; code < 256; ++code) Put(2 + code / 32, 2 + code % 32, uint8_t(code), 0x1F);
  for (int a = 0; a < 256; ++a) Put(2 + a / 16, 40 + (a % 16) * 2, 'X', uint8_t(a));
  Put(24, 79, 0x19, 0x4F);
  bool blink = false;
  uint16_t last = 0;
  for (;;) {
    uint16_t k = TakeKey();
    char buf[40];
    std::snprintf(buf, sizeof buf, "key %04X  shift %02X", k, PeekB(kBiosDataSeg, bda::kShiftState));
    Text(20, 2, buf, 0x1E);
    if (k == key::Esc && last == key::Esc) return 0;
    if (k == key::F2) Blink(blink = !blink);
    if (k == key::F3) {
      Regs r;
      r.ax = 0x0601;
      r.set_bh(0x1F);
      r.cx = 0x0202;
      r.dx = 0x0921;
      Int10(r);
    }
    last = k;
  }
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, Demo); }
