// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the distance/angle pass (and its tests) only: the cache of what
// the pass has worked out. The command itself is in distance_pass.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prefixdb/locator.h"

namespace prefixedit {

// The pass's memory of what it has worked out, by the record's 6 locator
// bytes: direct-mapped, so a real list (a few hundred distinct locators)
// computes each once. It pays for itself only where locators come again:
// the hits of each window of records are counted, and after a window with
// fewer than one in 16 the next window goes straight to the geometry, all
// but every 16th record, which keeps the count (and the cache) going. So a
// list of nothing but distinct locators pays almost nothing beyond the
// geometry. Either way the fields are the same.
constexpr int kPassCacheBits = 12;
constexpr uint32_t kPassWindow = 4096;
struct PassCache {
  struct Slot {
    char locator[6];
    bool used = false;
    char fields[8];  // Azimuth (3) and Distance (5) as written
  };
  Slot slots[size_t(1) << kPassCacheBits];
  uint32_t seen = 0, probes = 0, hits = 0;  // in the current window
  bool direct = false;                      // this window mostly bypasses the cache
  // The Azimuth and Distance bytes for the locator's 6 bytes, with own as
  // the from locator; own must be the same for every call on one cache.
  void Fields(const prefixdb::FromLocator& own, const char* locator, char* fields);
};
// The slot a locator's 6 bytes take in the cache.
uint32_t PassCacheSlot(const char* locator);

}  // namespace prefixedit
