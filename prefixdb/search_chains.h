// SPDX-License-Identifier: GPL-3.0-or-later
// What the search file's writing and its lookup (search_lookup.cpp) share
// inside the library.
#pragma once

#include <cstdint>

namespace prefixdb {

// Lookups keep the chains in memory; every write forgets them.
void ForgetChains();
// Writes the entry writes of a rebuild still held back.
void FlushRebuildWrites();

// An int32 of the file, little-endian.
inline int32_t GetLong(const char* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[i])) << (8 * i);
  return int32_t(v);
}

}  // namespace prefixdb
