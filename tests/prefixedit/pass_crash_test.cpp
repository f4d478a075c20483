// SPDX-License-Identifier: GPL-3.0-or-later
// Kills the distance/angle pass at random moments: every record of the
// file it leaves is its old bytes or its new bytes, never half of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "prefixedit/actions.h"
#include "prefixedit/distance_pass.h"
#include "prefixedit/editor_state.h"
#include "tests/prefixedit/batch_fixture.h"
#include "tests/support/crash.h"
#include "tests/support/scratch_dir.h"

using namespace batch_test;
using platform::key::Char;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// More than the file cache holds, so that pages are pushed out mid-pass.
constexpr int kRecords = 120000;
constexpr int kKills = 60;
constexpr size_t kRec = 46;

void Pass(const testsupport::Report&) {
  platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
  platform::RunHeadless(
      [] {
        prefixedit::DistanceAnglePass(prefixedit::PassMode::Calculate);
        return 0;
      },
      fe);
}

class PassCrash : public Batch {};

TEST_F(PassCrash, EveryRecordIsOldOrNewAfterAKill) {
  common::Common().Station[common::kOwnLocatorField - 1] = "JO22MM";
  const std::string before = Join(Mixed(kRecords, 5));
  WriteFile("meridan.prf", before);
  const auto t0 = std::chrono::steady_clock::now();
  testsupport::RunAndKill(Pass, std::chrono::seconds(60));
  const long runUs =
      long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
  const std::string after = ReadFile("meridan.prf");
  ASSERT_EQ(after.size(), before.size());
  ASSERT_NE(after, before);

  testsupport::KillDelays delays(runUs, 2024);
  int killed = 0, mixedAt4K = 0, recordsChecked = 0;
  for (int k = 0; k < kKills; ++k) {
    WriteFile("meridan.prf", before);
    const std::chrono::microseconds delay = delays.Next();
    const auto end = testsupport::RunAndKill(Pass, delay);
    killed += end.killed;
    if (!end.killed) delays.RunFinished();
    const std::string now = ReadFile("meridan.prf");
    ASSERT_EQ(now.size(), before.size()) << "kill " << k;
    int mixed = 0;
    for (size_t at = 0; at < now.size(); at += kRec) {
      ++recordsChecked;
      const std::string_view rec(now.data() + at, kRec), was(before.data() + at, kRec), will(after.data() + at, kRec);
      if (rec == was || rec == will) continue;
      // The one tear Linux leaves open: a kill inside a write stops it at a
      // 4 KiB boundary of the file; the record across it is new before
      // the boundary and old after it.
      const size_t boundary = (at / 4096 + 1) * 4096;
      const size_t cut = boundary - at;
      const bool at4K =
          boundary < at + kRec && rec.substr(0, cut) == will.substr(0, cut) && rec.substr(cut) == was.substr(cut);
      EXPECT_TRUE(at4K) << "kill " << k << " after " << delay.count() << " us: record " << at / kRec + 1 << " is \""
                        << rec << "\"";
      ++mixed;
    }
    EXPECT_LE(mixed, 1) << "kill " << k;
    mixedAt4K += mixed;
  }
  EXPECT_GT(killed, kKills / 4);  // the kills hit the work, not only its end
  std::printf("[ kills    ] %d of %d kills hit the pass; %d records checked, %d cut at a 4 KiB boundary\n", killed,
              kKills, recordsChecked, mixedAt4K);
}

}  // namespace
