// The distance/angle pass: fills (or blanks) the Azimuth and Distance
// fields of every prefix record from the own locator, one record at a time
// and in place.
#pragma once

#include <cstdint>
#include <string>

namespace prefixedit {

// Modes of the pass.
constexpr int16_t kPassCalculate = 1, kPassClear = 2;

// The pass's memory of what it has worked out, by the record's 6 locator
// bytes: direct-mapped, so a real list (a few hundred distinct locators)
// computes each once, and a list of nothing but distinct locators pays
// one comparison a record beyond the geometry.
constexpr int kPassCacheBits = 12;
struct PassCache {
  struct Slot {
    char locator[6];
    bool used = false;
    char fields[8];  // Azimuth (3) and Distance (5) as written
  };
  Slot slots[size_t(1) << kPassCacheBits];
  // The Azimuth and Distance bytes for the locator's 6 bytes, with own as
  // the from locator; own must be the same for every call on one cache.
  void Fields(const std::string& own, const char* locator, char* fields);
};
// The slot a locator's 6 bytes take in the cache.
uint32_t PassCacheSlot(const char* locator);

// The whole command: question, progress window, the pass, the ending. An
// empty prefix file returns at once.
void DistanceAnglePass(int16_t mode);

}  // namespace prefixedit
