// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the batch-operation tests: a scratch directory as the
// current directory, a cold machine with the toolkit up, a fresh editor
// state, and helpers for prefix records, files and progress figures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "prefixdb/search_file.h"
#include "prefixedit/editor_state.h"
#include "tests/prefixedit/fixture.h"
#include "tests/support/record_image.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

namespace batch_test {

// One 46-byte record from its seven fields, with the zones most tests
// want.
inline std::string Rec(const std::string& prefix, const std::string& country, const std::string& cq = "EU-14",
                       const std::string& itu = "27", const std::string& azimuth = "",
                       const std::string& distance = "", const std::string& locator = "") {
  return testsupport::RecordImage(prefix, country, cq, itu, azimuth, distance, locator);
}

inline std::string Join(const std::vector<std::string>& records) {
  std::string all;
  for (const std::string& r : records) all += r;
  return all;
}

inline std::vector<std::string> Split(const std::string& bytes) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 46 <= bytes.size(); at += 46) out.push_back(bytes.substr(at, 46));
  return out;
}

inline std::vector<std::string> ReadRecords(const std::string& name = "meridan.prf") {
  return Split(testsupport::ReadFile(name));
}

// A varied file of n records: prefixes and countries in no order, some of
// them equal, locators valid and not.
inline std::vector<std::string> Mixed(int n, unsigned seed = 1) {
  std::vector<std::string> out;
  unsigned x = seed * 2654435761u + 12345u;
  auto next = [&] {
    x = x * 1103515245u + 12345u;
    return (x >> 8) & 0xFFFFFF;
  };
  for (int i = 0; i < n; ++i) {
    std::string prefix{char('A' + next() % 26), char('A' + next() % 26)};
    if (next() % 3 == 0) prefix += char('0' + next() % 10);
    if (next() % 7 == 0) prefix = std::string(1, char('0' + next() % 10)) + prefix;
    std::string country = "Country " + std::to_string(next() % (n / 3 + 1));
    std::string loc{char('A' + next() % 18), char('A' + next() % 18), char('0' + next() % 10),
                    char('0' + next() % 10)};
    out.push_back(Rec(prefix, country, "EU-14", std::to_string(next() % 90), "", "", loc));
  }
  return out;
}

// The 14-byte nodes of the search file.
inline std::vector<prefixdb::SearchNode> ReadNodes(const std::string& name = "meridan.pri") {
  const std::string bytes = testsupport::ReadFile(name);
  std::vector<prefixdb::SearchNode> nodes;
  for (size_t at = 0; at + 14 <= bytes.size(); at += 14) nodes.push_back(prefixdb::DecodeNode(bytes.data() + at));
  return nodes;
}

// The prefix-record numbers of one bucket's chain, in chain order.
inline std::vector<int32_t> Chain(const std::vector<prefixdb::SearchNode>& nodes, int32_t bucket) {
  std::vector<int32_t> out;
  int32_t node = bucket;
  for (size_t steps = 0; node >= 1 && size_t(node) <= nodes.size() && steps <= nodes.size(); ++steps) {
    const prefixdb::SearchNode& n = nodes[size_t(node - 1)];
    if (n.Next == 0) break;
    out.push_back(n.Record);
    node = n.Next;
  }
  return out;
}

// The search file a full rebuild over these records in this order gives:
// every chain lists its records in file order.
inline void ExpectIndexes(const std::vector<std::string>& records) {
  const auto nodes = ReadNodes();
  ASSERT_EQ(nodes.size(), 677 + records.size());
  std::vector<std::vector<int32_t>> want(678);
  for (size_t r = 0; r < records.size(); ++r)
    want[size_t(prefixdb::BucketOf(records[r].substr(0, 5)))].push_back(int32_t(r + 1));
  for (int32_t b = 1; b <= 677; ++b) EXPECT_EQ(Chain(nodes, b), want[size_t(b)]) << "bucket " << b;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].Flag == 'J') {
      EXPECT_EQ(nodes[i].Prefix, records[size_t(nodes[i].Record - 1)].substr(0, 5));
    }
  }
}

// A headless front end that also keeps the progress figures (four cells at
// column 49 of the rows asked for) each time the long work ticks.
class ProgressFrontEnd : public platform::HeadlessFrontEnd {
 public:
  explicit ProgressFrontEnd(std::vector<int> rows) : rows_(std::move(rows)), seen_(rows_.size()) {}
  void Tick() override {
    for (size_t i = 0; i < rows_.size(); ++i) {
      const std::string figure = platform::TextAt(rows_[i], 49, 4);
      if (figure == "    ") continue;  // nothing written there yet
      if (seen_[i].empty() || seen_[i].back() != figure) seen_[i].push_back(figure);
    }
  }
  // The distinct figures row showed, in order.
  const std::vector<std::string>& Seen(int row) const {
    const size_t i = size_t(std::find(rows_.begin(), rows_.end(), row) - rows_.begin());
    return seen_.at(i);
  }

 private:
  std::vector<int> rows_;
  std::vector<std::vector<std::string>> seen_;
};

inline std::string Figure(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%4d", n);
  return text;
}

// A fresh machine and editor state in a scratch folder, as for every
// editor test.
class Batch : public prefixedit_test::InDirectory {};

}  // namespace batch_test
