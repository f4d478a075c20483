// SPDX-License-Identifier: GPL-3.0-or-later
// For tests and fuzz targets only: the sort's window set to another size,
// so that the in-memory and the on-file sort can be held against each
// other on small files.
#pragma once

#include <cstdint>

#include "prefixdb/sort.h"

namespace prefixdb {

// The window size from now on; 0 sorts every range on the file itself,
// kSortWindowBytes is the programs' size.
void SetSortWindowBytes(int64_t bytes);

}  // namespace prefixdb
