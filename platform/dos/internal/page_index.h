// SPDX-License-Identifier: GPL-3.0-or-later
// Which cache slot holds a file page: page numbers kept sorted, found by a
// binary search. A cache has at most a few hundred pages, and a new entry
// comes only with a page read from the disk, so moving entries up costs
// nothing that shows. (A hash table would do as well, but the standard
// one's growth policy lives in the C++ library's shared object, which the
// manual viewer does not load.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace dos::internal {

class PageIndex {
 public:
  // The slot of page `number`, or nullptr.
  const size_t* Find(int64_t number) const {
    const size_t i = At(number);
    return Holds(i, number) ? &entries_[i].second : nullptr;
  }
  void Set(int64_t number, size_t slot) {
    const size_t i = At(number);
    if (Holds(i, number)) {
      entries_[i].second = slot;
    } else {
      entries_.insert(entries_.begin() + ptrdiff_t(i), {number, slot});
    }
  }
  void Erase(int64_t number) {
    const size_t i = At(number);
    if (Holds(i, number)) entries_.erase(entries_.begin() + ptrdiff_t(i));
  }
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }

 private:
  using Entry = std::pair<int64_t, size_t>;
  // Where page `number` is or would go.
  size_t At(int64_t number) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                               [](const Entry& e, int64_t n) { return e.first < n; });
    return size_t(it - entries_.begin());
  }
  bool Holds(size_t i, int64_t number) const { return i < entries_.size() && entries_[i].first == number; }
  std::vector<Entry> entries_;
};

}  // namespace dos::internal
