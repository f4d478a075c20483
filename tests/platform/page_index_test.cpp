// SPDX-License-Identifier: GPL-3.0-or-later
// The page cache's index of which slot holds which file page, against a
// plain map doing the same: sets over old entries, erases of absent ones,
// pages far apart and negative numbers never used as pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "platform/dos/internal/page_index.h"

namespace {

using dos::internal::PageIndex;

void ExpectSame(const PageIndex& index, const std::map<int64_t, size_t>& want, int64_t lo, int64_t hi) {
  ASSERT_EQ(index.Size(), want.size());
  for (int64_t n = lo; n <= hi; ++n) {
    const size_t* got = index.Find(n);
    auto it = want.find(n);
    if (it == want.end()) {
      EXPECT_EQ(got, nullptr) << "page " << n;
    } else {
      ASSERT_NE(got, nullptr) << "page " << n;
      EXPECT_EQ(*got, it->second) << "page " << n;
    }
  }
}

TEST(PageIndex, FindsWhatWasSetAndNothingElse) {
  const struct {
    char op;  // s: set, e: erase
    int64_t page;
    size_t slot;
  } steps[] = {
      {'s', 5, 0}, {'s', 1, 1}, {'s', 9, 2}, {'s', 5, 3},  // 5 moves to another slot
      {'e', 7, 0},                                         // absent: nothing happens
      {'e', 1, 0}, {'s', 0, 1}, {'s', 8, 4}, {'e', 9, 0}, {'e', 9, 0},
      {'s', 9, 2}, {'e', 0, 0}, {'e', 5, 0}, {'e', 8, 0}, {'e', 9, 0},  // empty again
  };
  PageIndex index;
  std::map<int64_t, size_t> want;
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.op << " " << s.page);
    if (s.op == 's') {
      index.Set(s.page, s.slot);
      want[s.page] = s.slot;
    } else {
      index.Erase(s.page);
      want.erase(s.page);
    }
    ExpectSame(index, want, -2, 12);
  }
  index.Set(3, 3);
  index.Clear();
  EXPECT_EQ(index.Find(3), nullptr);
  EXPECT_EQ(index.Size(), 0u);
}

TEST(PageIndex, AFullCacheWorthOfRandomWorkAgreesWithAMap) {
  std::mt19937_64 random(20261225);
  PageIndex index;
  std::map<int64_t, size_t> want;
  for (int step = 0; step < 20000; ++step) {
    // Pages of a 2 GiB file, so that neighbours and far pages both come up.
    const int64_t page = random() % 4 == 0 ? int64_t(random() % 262144) : int64_t(random() % 600);
    if (random() % 3 == 0 || want.size() >= 256) {
      index.Erase(page);
      want.erase(page);
    } else {
      const size_t slot = size_t(random() % 256);
      index.Set(page, slot);
      want[page] = slot;
    }
    if (step % 1000 == 0) ExpectSame(index, want, 0, 600);
  }
  ExpectSame(index, want, 0, 600);
  for (const auto& [page, slot] : want) {
    ASSERT_NE(index.Find(page), nullptr);
    EXPECT_EQ(*index.Find(page), slot);
  }
}

}  // namespace
