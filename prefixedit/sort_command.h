// The menu command that sorts the prefix file (actions 4 and 6) and builds
// the search file again for the new order.
#pragma once

#include <cstdint>

namespace prefixedit {

// The keys to sort on.
constexpr int16_t kSortOnPrefixKey = 1, kSortOnCountryKey = 2;

void SortPrefixFile(int16_t key);

}  // namespace prefixedit
