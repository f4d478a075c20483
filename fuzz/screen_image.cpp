// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the screen image loader (MERIDAN_SCREEN) on any file. A
// file it refuses leaves the page, the cursor and the blink switch as they
// were; a file it takes is the page exactly: saved again, it gives back
// the same bytes (the blink byte as 0 or 1).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "platform/machine/machine.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

struct Geometry {
  int columns, rows;
};
constexpr Geometry kGeometries[] = {{80, 25}, {80, 43}, {80, 50}, {40, 25}, {132, 60}};

// The page and the state the loader may change.
std::string Snapshot() {
  std::string s;
  for (int r = 0; r < platform::ScreenRows(); ++r)
    for (int c = 0; c < platform::ScreenColumns(); ++c) {
      s += char(platform::CellChar(r, c));
      s += char(platform::CellAttr(r, c));
    }
  int row, col;
  platform::CursorPosition(row, col);
  s += std::to_string(row) + "," + std::to_string(col) + (platform::CursorVisible() ? "v" : "h") +
       (platform::BlinkEnabled() ? "b" : "i");
  return s;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // The machine's geometry: the one the file names where it is one of
  // ours, so that both matching and refused images are reached.
  Geometry g = kGeometries[0];
  for (const Geometry& k : kGeometries)
    if (size >= 10 && uint8_t(in[8]) == k.columns && uint8_t(in[9]) == k.rows) g = k;
  static Geometry current{0, 0};
  if (g.columns != current.columns || g.rows != current.rows) {
    platform::ResetMachine(g.columns, g.rows);  // only when it changes: a reset is not cheap
    current = g;
  }
  const std::string path = fuzzsupport::ScratchDir() + "/screen.img";
  fuzzsupport::PutFile(path, in);
  const std::string before = Snapshot();
  if (!platform::LoadScreenImage(path)) {
    Require(Snapshot() == before);
    return 0;
  }
  const size_t length = 15 + size_t(g.columns) * size_t(g.rows) * 2;
  Require(size >= length);
  const std::string again = fuzzsupport::ScratchDir() + "/again.img";
  Require(platform::SaveScreenImage(again));
  std::string want(in.substr(0, length));
  want[14] = want[14] != 0 ? 1 : 0;
  Require(ReadAll(again) == want);
  return 0;
}
