// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ownpath.h"

#include <cstdint>

#include "platform/machine/machine.h"

namespace common {
namespace {
// An environment block never exceeds 32 KB under DOS; a block without its
// end marker inside that gives no path.
constexpr uint32_t kMaxEnvironment = 0x8000;
}  // namespace

void GetOwnPath(std::string& dir, std::string& name, int& bad) {
  platform::Regs r;
  r.ax = 0x6200;
  platform::Int21(r);
  uint16_t envSeg = platform::PeekW(r.bx, 0x2C);

  std::string path;
  uint32_t off = 0;
  while (off + 1 < kMaxEnvironment &&
         !(platform::PeekB(envSeg, uint16_t(off)) == 0 && platform::PeekB(envSeg, uint16_t(off + 1)) == 0))
    ++off;
  off += 2 + 2;  // the two zero bytes, then the string count word
  for (; off < kMaxEnvironment; ++off) {
    uint8_t c = platform::PeekB(envSeg, uint16_t(off));
    if (c == 0) break;
    path += char(c);
  }

  if (path.size() < 3 || path.substr(1, 2) != ":\\") {
    bad = -1;
    dir.clear();
    name.clear();
    return;
  }
  bad = 0;
  size_t slash = path.rfind('\\');
  name = path.substr(slash + 1);
  dir = path.substr(0, slash + 1);
}

}  // namespace common
