// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/sort.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/progress.h"
#include "prefixdb/scratch_file.h"
#include "prefixdb/sort_testing.h"

namespace prefixdb {
namespace {

// What the steps of one SortFile run share: its file number, where its
// progress goes, and the record layout it was given.
struct SortRun {
  int file = 0;
  int readFile = 0;              // where the next range is read from: the old file for the first
                                 // range (its records then go straight to the copy), then file
  Progress* progress = nullptr;  // told the start of each range
  int32_t recordLength = 0;
  int32_t keyStart = 1;
  int32_t keyLength = 0;
  std::vector<char> record;         // one record as read for a comparison
  std::vector<char> first, second;  // the two records of an exchange
  std::vector<char> window;         // a range small enough to sort in memory
};
SortRun g_run;
int64_t g_windowBytes = kSortWindowBytes;
// Below this many records a stretch is not worth it: records one by one.
constexpr int32_t kLeastStretch = 64;

// The progress of the run: a range starting at lo is taken up.
void TellRange(int32_t lo) { g_run.progress->Step(lo); }

std::string ReadSortKey(int32_t k);
void SwapRecords(int32_t i, int32_t j);

// Two keys of n bytes compared as unsigned bytes, as memcmp does, eight
// bytes at a time (read most significant first).
inline int CompareKeys(const char* a, const char* b, size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap32(x);
        y = __builtin_bswap32(y);
      }
      return x < y ? -1 : 1;
    }
    a += 4;
    b += 4;
    n -= 4;
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
  return 0;
}

// Reads record k into the comparison buffer and compares its key with the
// pivot, byte by byte as unsigned values.
int CompareWithPivot(int32_t k, const std::string& pivot) {
  SortRun& s = g_run;
  RT(dos::ReadAt(s.file, int64_t(k) * s.recordLength, s.record.data(), size_t(s.recordLength)));
  return CompareKeys(s.record.data() + (s.keyStart - 1), pivot.data(), size_t(s.keyLength));
}

// Hoare-style partition of lo..hi around the middle record's key; returns
// the two halves still to sort through i and j.
void Partition(int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
  TellRange(lo);
  i = lo;
  j = hi;
  const std::string pivot = ReadSortKey(int32_t((int64_t(lo) + hi) / 2));
  do {
    while (CompareWithPivot(i, pivot) < 0 && i < hi) ++i;
    while (CompareWithPivot(j, pivot) > 0 && j > lo) --j;
    if (i <= j) {
      SwapRecords(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
}

// A stretch of consecutive records held in memory while a partition too
// large for the window streams through it.
struct Stretch {
  char* data = nullptr;
  int32_t first = 0;
  int32_t count = 0;
  bool Holds(int32_t k) const { return k >= first && k - first < count; }
};

void WriteBack(Stretch& b) {
  SortRun& s = g_run;
  if (b.count > 0)
    RT(dos::WriteAt(s.file, int64_t(b.first) * s.recordLength, b.data, size_t(b.count) * size_t(s.recordLength)));
  b.count = 0;
}

// Records of lo..hi through two stretches: the low one follows i upwards,
// the high one j downwards. The stretches never overlap, and every record
// is read from whichever stretch holds it, so each comparison and exchange
// sees and changes exactly the bytes the file would hold.
struct TwoEnds {
  int32_t lo, hi, capacity;
  Stretch low, high;
  // While the records still come from the old file (the first partition),
  // the stretches read in so far, as ranges [first, end): their records
  // have been written to the copy since, exchanges and all, so they are
  // read back from there; the old file still holds them as they were.
  std::vector<std::pair<int32_t, int32_t>> done;

  void ReadIn(Stretch& b, int32_t first, int32_t count) {
    SortRun& s = g_run;
    const int64_t len = s.recordLength;
    b.first = first;
    b.count = count;
    RT(dos::ReadAt(s.readFile, first * len, b.data, size_t(count) * size_t(len)));
    if (s.readFile == s.file) return;
    const int32_t end = first + count;
    for (const auto& [from, to] : done) {
      const int32_t a = std::max(from, first), z = std::min(to, end);
      if (a < z)
        RT(dos::ReadAt(s.file, a * len, b.data + size_t(a - first) * size_t(len), size_t(z - a) * size_t(len)));
    }
    done.emplace_back(first, end);
    // Kept merged: the ranges grow from both ends, so they stay few.
    std::sort(done.begin(), done.end());
    size_t w = 0;
    for (size_t r = 1; r < done.size(); ++r) {
      if (done[r].first <= done[w].second) done[w].second = std::max(done[w].second, done[r].second);
      else done[++w] = done[r];
    }
    done.resize(w + 1);
  }

  char* Low(int32_t k) {
    if (low.Holds(k)) return Place(low, k);
    if (high.Holds(k)) return Place(high, k);
    WriteBack(low);
    int32_t count = std::min<int32_t>(capacity, hi - k + 1);
    if (high.count > 0 && high.first > k) count = std::min(count, high.first - k);
    ReadIn(low, k, count);
    return Place(low, k);
  }
  char* High(int32_t k) {
    if (high.Holds(k)) return Place(high, k);
    if (low.Holds(k)) return Place(low, k);
    WriteBack(high);
    int32_t first = std::max<int32_t>(lo, k - capacity + 1);
    if (low.count > 0 && low.first + low.count - 1 < k) first = std::max(first, low.first + low.count);
    ReadIn(high, first, k - first + 1);
    return Place(high, k);
  }
  static char* Place(Stretch& b, int32_t k) { return b.data + size_t(k - b.first) * size_t(g_run.recordLength); }
};

// The partition of a range larger than the window, with the window split
// into the two stretches: the same comparisons and exchanges, in bulk.
void PartitionStreamed(int32_t lo, int32_t hi, int32_t& i, int32_t& j, int32_t capacity) {
  SortRun& s = g_run;
  TellRange(lo);
  const size_t len = size_t(s.recordLength), keyAt = size_t(s.keyStart - 1), keyLen = size_t(s.keyLength);
  const std::string pivot = ReadSortKey(int32_t((int64_t(lo) + hi) / 2));
  TwoEnds ends{lo, hi, capacity, {}, {}, {}};
  ends.low.data = s.window.data();
  ends.high.data = s.window.data() + size_t(capacity) * len;
  i = lo;
  j = hi;
  do {
    while (CompareKeys(ends.Low(i) + keyAt, pivot.data(), keyLen) < 0 && i < hi) ++i;
    while (CompareKeys(ends.High(j) + keyAt, pivot.data(), keyLen) > 0 && j > lo) --j;
    if (i <= j) {
      if (i != j) {
        char* a = ends.Low(i);
        char* b = ends.High(j);
        std::memcpy(s.second.data(), a, len);
        std::memcpy(a, b, len);
        std::memcpy(b, s.second.data(), len);
      }
      ++i;
      --j;
    }
  } while (i <= j);
  WriteBack(ends.low);
  WriteBack(ends.high);
}

// The same partition on records base.. held in the window.
void PartitionInMemory(int32_t base, int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
  SortRun& s = g_run;
  TellRange(lo);
  const size_t len = size_t(s.recordLength), keyAt = size_t(s.keyStart - 1), keyLen = size_t(s.keyLength);
  char* const records = s.window.data() - size_t(base) * len;
  const auto key = [&](int32_t k) { return records + size_t(k) * len + keyAt; };
  i = lo;
  j = hi;
  std::memcpy(s.first.data(), key(int32_t((int64_t(lo) + hi) / 2)), keyLen);
  const char* const pivot = s.first.data();
  do {
    while (CompareKeys(key(i), pivot, keyLen) < 0 && i < hi) ++i;
    while (CompareKeys(key(j), pivot, keyLen) > 0 && j > lo) --j;
    if (i <= j) {
      if (i != j) {
        char* a = records + size_t(i) * len;
        char* b = records + size_t(j) * len;
        std::memcpy(s.second.data(), a, len);
        std::memcpy(a, b, len);
        std::memcpy(b, s.second.data(), len);
      }
      ++i;
      --j;
    }
  } while (i <= j);
}

// Sorts lo..hi with the steps of QuickSortRange in the given order; each
// range that fits the window is read in whole, sorted there by the same
// steps and written back, so the file ends in exactly the same order.
void SortRanges(int32_t lo, int32_t hi, bool inWindow, int32_t base) {
  // The left half is sorted first, then the right half, exactly as two
  // recursive calls would; the right halves wait on a list on the heap, so
  // a file in the worst order for this pivot cannot exhaust the stack.
  SortRun& s = g_run;
  std::vector<std::pair<int32_t, int32_t>> pending;
  pending.emplace_back(lo, hi);
  while (!pending.empty()) {
    auto [l, h] = pending.back();
    pending.pop_back();
    for (;;) {
      const int64_t bytes = (int64_t(h) - l + 1) * s.recordLength;
      if (!inWindow && bytes <= g_windowBytes) {
        s.window.resize(size_t(bytes));
        const int64_t at = int64_t(l) * s.recordLength;
        RT(dos::ReadAt(s.readFile, at, s.window.data(), size_t(bytes)));
        s.readFile = s.file;
        SortRanges(l, h, true, l);
        RT(dos::WriteAt(s.file, at, s.window.data(), size_t(bytes)));
        break;
      }
      int32_t i, j;
      const int32_t capacity = int32_t(std::min<int64_t>(g_windowBytes / 2 / s.recordLength, INT32_MAX));
      if (inWindow) {
        PartitionInMemory(base, l, h, i, j);
      } else if (capacity >= kLeastStretch) {
        s.window.resize(size_t(capacity) * 2 * size_t(s.recordLength));
        PartitionStreamed(l, h, i, j, capacity);
        s.readFile = s.file;
      } else {
        Partition(l, h, i, j);
      }
      const bool left = l < j, right = i < h;
      if (right) pending.emplace_back(i, h);
      if (!left) break;
      h = j;
    }
  }
}

// Removes the scratch copy when a sort is abandoned (Stop in the error
// report ends the program by unwinding through here).
struct ScratchGuard {
  std::string name;
  int file;
  bool done = false;
  ~ScratchGuard() {
    if (done) return;
    try {
      dos::Close(file);
      dos::Kill(name);
    } catch (...) {
    }
  }
};

std::string ReadSortKey(int32_t k) {
  SortRun& s = g_run;
  RT(dos::ReadAt(s.readFile, int64_t(k) * s.recordLength, s.record.data(), size_t(s.recordLength)));
  return std::string(s.record.data() + (s.keyStart - 1), size_t(s.keyLength));
}

void SwapRecords(int32_t i, int32_t j) {
  SortRun& s = g_run;
  const size_t len = size_t(s.recordLength);
  const int64_t at = int64_t(i) * s.recordLength, bt = int64_t(j) * s.recordLength;
  RT(dos::ReadAt(s.file, at, s.first.data(), len));
  RT(dos::ReadAt(s.file, bt, s.second.data(), len));
  RT(dos::WriteAt(s.file, at, s.second.data(), len));
  RT(dos::WriteAt(s.file, bt, s.first.data(), len));
}

void QuickSortRange(int32_t lo, int32_t hi) { SortRanges(lo, hi, false, 0); }

}  // namespace

void SetSortWindowBytes(int64_t bytes) { g_windowBytes = bytes; }

void SortFile(const std::string& fileName, int16_t recordLength, int16_t keyStart, int16_t keyLength,
              Progress& progress) {
  const std::string scratch = ScratchNameBeside(fileName);
  // The old file is only read; the sort works on a copy beside it.
  const int source = RT(FreeFileNumber());
  RT(dos::Open(fileName, dos::Mode::BinaryRead, source));
  const int file = RT(FreeFileNumber());
  dos::MarkScratch(scratch);  // gone on every way out that does not put it in place
  OpenEmptied(scratch, file);
  ScratchGuard guard{scratch, file};

  SortRun& s = g_run;
  s.file = file;
  s.recordLength = recordLength;
  s.keyStart = keyStart;
  s.keyLength = keyLength;
  s.record.assign(size_t(recordLength), ' ');
  s.first.assign(size_t(recordLength), ' ');
  s.second.assign(size_t(recordLength), ' ');
  const int64_t length = RT(dos::Length(source));
  const int32_t count = int32_t(length / recordLength);
  s.progress = &progress;
  progress.Begin(count);

  // When the first range is read in bulk (whole into the window, or through
  // the two stretches of a partition), it is read from the old file and
  // written to the copy, which makes a separate copy of the records
  // unnecessary: only the bytes of a partial last record are copied.
  const int64_t records = int64_t(count) * recordLength;
  const bool direct = count > 0 && (records <= g_windowBytes || g_windowBytes / 2 / recordLength >= kLeastStretch);
  std::vector<char> block(size_t(1) << 16);
  for (int64_t at = direct ? records : 0; at < length;) {
    const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), length - at));
    RT(dos::ReadAt(source, at, block.data(), n));
    RT(dos::WriteAt(file, at, block.data(), n));
    at += int64_t(n);
  }
  std::vector<char>().swap(block);
  s.readFile = direct ? source : file;
  if (count > 0) QuickSortRange(0, count - 1);
  s.readFile = file;
  RT(dos::Close(source));
  std::vector<char>().swap(s.window);
  progress.End();
  CommitAndReplace(file, scratch, fileName);
  guard.done = true;
}

}  // namespace prefixdb
