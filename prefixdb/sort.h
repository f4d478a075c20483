// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting a file of fixed-length records on one key substring, with a
// quicksort that reads every key it compares from the file.
#pragma once

#include <cstdint>
#include <string>

namespace prefixdb {

class Progress;

// Sorts the named file on the bytes keyStart (from 1) .. keyStart +
// keyLength - 1 of each record, compared as unsigned bytes. The file must
// not be open elsewhere. The sort runs on a copy beside the file, which
// replaces it in one rename once it is complete and on disk: cut short at
// any moment, the file holds its old contents. Progress over its whole
// records, told the first record (from 0) of each range it takes up. A
// range of at most the window's size is read into memory whole, sorted
// there by the very same steps and written back: the same order, the same
// figures, in a bounded amount of memory.
void SortFile(const std::string& fileName, int16_t recordLength, int16_t keyStart, int16_t keyLength,
              Progress& progress);

// The window's size: what a sort holds in memory at most.
constexpr int64_t kSortWindowBytes = int64_t(12) << 20;

}  // namespace prefixdb
