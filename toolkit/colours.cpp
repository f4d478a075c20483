// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/colours.h"

#include <cstring>

namespace toolkit {

namespace {

// The colour block as it sits in the executable: the marker, presets 1-5,
// then the active scheme. The host package may look it up in the file, so
// it stays one block, in this order, with its start values.
struct ColourBlock {
  char marker[13];
  uint8_t preset[scheme::kPresets][scheme::kSize];
  uint8_t active[scheme::kSize];
};
static_assert(sizeof(ColourBlock) == 13 + 6 * 15, "the colour block has no gaps");

constexpr uint8_t kActiveAtStart[scheme::kSize] = {0xB1, 0x11, 0x00, 0x3F, 0x30, 0x34, 0x0F, 0x01,
                                                   0x30, 0x02, 0x30, 0x30, 0x34, 0x0F, 0x37};

[[gnu::used]] ColourBlock g_colours = {
    {'m', 'e', 'n', 'u', 'k', 'l', 'e', 'u', 'r', 'e', 'n', ' ', ' '},
    {
        {0xB1, 0x00, 0x00, 0x4F, 0x70, 0x74, 0x0F, 0x01, 0x70, 0x02, 0x30, 0x70, 0x74, 0x0F, 0x78},
        {0xB1, 0x08, 0x00, 0x07, 0x70, 0x74, 0x0F, 0x01, 0x70, 0x02, 0x70, 0x70, 0x74, 0x0F, 0x78},
        {0x20, 0x1E, 0x00, 0x3F, 0xE0, 0xE9, 0x0F, 0x01, 0xE1, 0x02, 0xE9, 0xE0, 0xE9, 0x0F, 0xE6},
        {0xB1, 0x53, 0x00, 0x5B, 0x80, 0x8F, 0x0F, 0x01, 0x80, 0x02, 0x81, 0x80, 0x8F, 0x0F, 0x87},
        {0x5F, 0x07, 0x00, 0x07, 0x0F, 0x0E, 0x70, 0x01, 0x07, 0x02, 0x0E, 0x0F, 0x0E, 0x70, 0x07},
    },
    {0xB1, 0x11, 0x00, 0x3F, 0x30, 0x34, 0x0F, 0x01, 0x30, 0x02, 0x30, 0x30, 0x34, 0x0F, 0x37},
};

}  // namespace

void SelectScheme(int n) {
  if (n < 1 || n > scheme::kPresets) return;
  std::memcpy(g_colours.active, g_colours.preset[n - 1], scheme::kSize);
}

void GetScheme(SchemeTable& table) {
  for (int k = 0; k < scheme::kSize; ++k)
    table[size_t(k)] = int16_t((uint16_t(table[size_t(k)]) & 0xFF00) | g_colours.active[k]);
}

void SetScheme(const SchemeTable& table) {
  for (int k = 0; k < scheme::kSize; ++k) g_colours.active[k] = uint8_t(table[size_t(k)] & 0xFF);
}

uint8_t SchemeByte(int k) {
  if (k < 0 || k >= scheme::kSize) return 0;
  return g_colours.active[k];
}

void ResetScheme() { std::memcpy(g_colours.active, kActiveAtStart, scheme::kSize); }

}  // namespace toolkit
