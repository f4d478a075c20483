// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/chain.h"

#include <cstdint>

#include "common/tables.h"

namespace common {

void DecodeChain(std::string& text) {
  uint8_t k = kChainStart;
  for (char& c : text) {
    uint8_t p = uint8_t(k ^ uint8_t(c));
    c = char(p);
    k = p;
  }
}

void EncodeChain(std::string& text) {
  uint8_t k = kChainStart;
  for (char& c : text) {
    uint8_t p = uint8_t(c);
    c = char(k ^ p);
    // The chain runs on plain bytes in both directions, so p is saved before c is overwritten and
    // k follows it, not the stored byte.
    k = p;
  }
}

}  // namespace common
