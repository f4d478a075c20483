// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the key-script parser (MERIDAN_KEYS) on any text. A script
// either parses, and then its keys written back as key words parse to the
// same keys, or it is refused with a message; it never stops half-way
// silently.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uint16_t> keys;
  std::string error;
  const bool ok = platform::ParseKeyScript(text, keys, error);
  if (!ok) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (!error.empty() || keys.size() > size) __builtin_trap();
  std::string words;
  char word[8];
  for (uint16_t k : keys) {
    std::snprintf(word, sizeof word, "0x%04X ", unsigned(k));
    words += word;
  }
  std::vector<uint16_t> again;
  if (!platform::ParseKeyScript(words, again, error) || again != keys) __builtin_trap();
  return 0;
}
