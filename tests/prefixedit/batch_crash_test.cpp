// SPDX-License-Identifier: GPL-3.0-or-later
// Kills a child that sorts or deletes at random moments and checks that the
// prefix file it leaves is always the old file or the complete new one:
// never a record lost, doubled or half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/sort.h"
#include "prefixdb/sort_testing.h"
#include "prefixedit/actions.h"
#include "prefixedit/delete_marked.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_buffer.h"
#include "prefixedit/sort_command.h"
#include "tests/prefixedit/batch_fixture.h"
#include "tests/support/crash.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

using namespace batch_test;
using platform::key::Char;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr int kRecords = 3000;
constexpr int kKills = 120;

// Runs the operation to its end in a child process, headless.
pid_t StartChild(const std::function<void()>& operation) {
  return testsupport::StartChild([&] {
    platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
    platform::RunHeadless(
        [&] {
          operation();
          return 0;
        },
        fe);
  });
}

void SortOnCountry() { prefixedit::SortPrefixFile(prefixedit::SortKey::Country); }

std::vector<size_t> Marked() {
  std::vector<size_t> marked;
  for (size_t n = 1; n <= size_t(kRecords); n += 7) marked.push_back(n);
  return marked;
}

void DeleteEverySeventh() {
  ::setenv("MERIDAN_FREEMEM", "100000000", 1);
  toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
  toolkit::OpenWindow(3, 2, 21, 78, 0x1F, 1, 0);
  prefixdb::OpenPrefixFile();
  prefixedit::CountPrefixRecords();
  prefixdb::MarkTable mark(size_t(kRecords) + 1, 0);
  for (size_t n : Marked()) mark[n] = 1;
  prefixedit::DeleteMarked(mark);
}

class Crash : public Batch {
 protected:
  // Kills the operation kKills times after random delays up to about its
  // own running time; every file left must be before or after.
  void KillRepeatedly(const std::function<void()>& operation, const std::string& before, const std::string& after) {
    auto reset = [&] {
      WriteFile("meridan.prf", before);
      std::remove("meridan.pri");
      std::remove("meridan.$$$");
    };
    // How long an undisturbed run takes (the quickest of three, so that one
    // slow run on a loaded machine does not push every kill past the end),
    // and what it leaves.
    long runUs = 0;
    for (int t = 0; t < 3; ++t) {
      reset();
      const auto t0 = std::chrono::steady_clock::now();
      const testsupport::ChildEnd end = testsupport::WaitChild(StartChild(operation));
      const long us =
          long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
      ASSERT_EQ(end.exitCode, 0);
      ASSERT_EQ(ReadFile("meridan.prf"), after);
      runUs = t == 0 ? us : std::min(runUs, us);
    }

    testsupport::KillDelays delays(runUs, 4711);
    int killedBefore = 0, killedAfter = 0, finished = 0;
    for (int k = 0; k < kKills; ++k) {
      reset();
      const std::chrono::microseconds delay = delays.Next();
      const testsupport::ChildEnd end = testsupport::KillChildAfter(StartChild(operation), delay);
      const std::string now = ReadFile("meridan.prf");
      const bool old = now == before, complete = now == after;
      EXPECT_TRUE(old || complete) << "kill " << k << " after " << delay.count() << " us: " << now.size() / 46
                                   << " records";
      if (end.killed) {
        (old ? killedBefore : killedAfter) += 1;
      } else {
        ++finished;
        delays.RunFinished();
      }
    }
    // The kills must have hit the work itself, not only its ends.
    EXPECT_GT(killedBefore, kKills / 10) << "finished " << finished;
    RecordProperty("killed_old", killedBefore);
    RecordProperty("killed_new", killedAfter);
    std::printf("[ kills    ] %d left the old file, %d the new one, %d runs finished\n", killedBefore, killedAfter,
                finished);
  }
};

class CrashSort : public Crash, public ::testing::WithParamInterface<int64_t> {
 protected:
  void TearDown() override {
    prefixdb::SetSortWindowBytes(prefixdb::kSortWindowBytes);
    Crash::TearDown();
  }
};

// Window 0: every exchange goes to the file; the default window: ranges
// are sorted in memory and written back whole.
TEST_P(CrashSort, KilledSortLeavesTheOldOrTheSortedFile) {
  prefixdb::SetSortWindowBytes(GetParam());
  const auto in = Mixed(kRecords, 99);
  const std::string before = Join(in);
  // The undisturbed result is checked to be a permutation of the records.
  WriteFile("meridan.prf", before);
  testsupport::WaitChild(StartChild(SortOnCountry));
  const std::string after = ReadFile("meridan.prf");
  auto a = in, b = Split(after);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  ASSERT_EQ(a, b);
  ASSERT_NE(after, before);
  KillRepeatedly(SortOnCountry, before, after);
}

INSTANTIATE_TEST_SUITE_P(Windows, CrashSort,
                         ::testing::Values(int64_t(0), int64_t(46 * 500), prefixdb::kSortWindowBytes));

TEST_F(Crash, KilledDeletionLeavesTheOldOrTheNewFile) {
  const auto in = Mixed(kRecords, 98);
  const std::string before = Join(in);
  std::vector<std::string> kept;
  const auto marked = Marked();
  for (size_t n = 1; n <= in.size(); ++n)
    if (std::find(marked.begin(), marked.end(), n) == marked.end()) kept.push_back(in[n - 1]);
  KillRepeatedly(DeleteEverySeventh, before, Join(kept));
}

}  // namespace
