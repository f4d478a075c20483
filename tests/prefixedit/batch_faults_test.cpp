// SPDX-License-Identifier: GPL-3.0-or-later
// Full disk, read-only file, missing drive and failing commits or renames
// during the long operations: the error report shows; Retry carries on to
// the same result as an undisturbed run; Stop leaves the prefix file as it
// was or complete and new, never with a record lost or doubled.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/errorreport.h"
#include "common/state.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/headless.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/sort.h"
#include "prefixdb/sort_testing.h"
#include "prefixedit/actions.h"
#include "prefixedit/delete_marked.h"
#include "prefixedit/distance_pass.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_buffer.h"
#include "prefixedit/sort_command.h"
#include "tests/prefixedit/batch_fixture.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

using namespace batch_test;
using platform::key::Char;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

enum class Operation { SortOnCountry, Delete, Pass };

const char* Name(Operation op) {
  switch (op) {
    case Operation::SortOnCountry: return "sort";
    case Operation::Delete: return "delete";
    case Operation::Pass: return "pass";
  }
  return "";
}

struct Fault {
  Operation op;
  dos::Op what;
  int err;
  int skip;
  const char* file;
  const char* message;  // as the report shows it
  bool early = false;   // fails before the question is asked
  int64_t window = 0;   // sort window: 0 = every range sorted on the file
};

const Fault kFaults[] = {
    {Operation::SortOnCountry, dos::Op::Write, ENOSPC, 0, "meridan.$$$", "Error 61 : No more space on harddisk."},
    {Operation::SortOnCountry, dos::Op::Write, ENOSPC, 90, "meridan.$$$", "Error 61 : No more space on harddisk."},
    {Operation::SortOnCountry, dos::Op::Read, ENOMEDIUM, 500, "meridan.$$$",
     "Error 71 : No disk in drive or drive not closed."},
    {Operation::SortOnCountry, dos::Op::Open, EROFS, 0, "meridan.$$$", "Error 70 : File acces denied !!."},
    {Operation::SortOnCountry, dos::Op::Commit, EIO, 0, "meridan.$$$",
     "Error 57 : Error occured during read of write operations."},
    {Operation::SortOnCountry, dos::Op::Rename, EACCES, 0, "", "Error 70 : File acces denied !!."},
    // With the default window the sort reads the records whole from the old
    // file, sorts them in memory and writes them to the copy whole.
    {Operation::SortOnCountry, dos::Op::Read, EIO, 0, "meridan.prf",
     "Error 57 : Error occured during read of write operations.", false, prefixdb::kSortWindowBytes},
    {Operation::SortOnCountry, dos::Op::Write, ENOSPC, 0, "meridan.$$$", "Error 61 : No more space on harddisk.",
     false, prefixdb::kSortWindowBytes},
    // A window of 128 records: the first partition streams from the old
    // file to the copy through two stretches of 64, the rest is sorted in
    // memory.
    {Operation::SortOnCountry, dos::Op::Read, EIO, 1, "meridan.prf",
     "Error 57 : Error occured during read of write operations.", false, 46 * 128},
    {Operation::SortOnCountry, dos::Op::Write, ENOSPC, 1, "meridan.$$$", "Error 61 : No more space on harddisk.",
     false, 46 * 128},
    {Operation::SortOnCountry, dos::Op::Write, ENOSPC, 4, "meridan.$$$", "Error 61 : No more space on harddisk.",
     false, 46 * 128},
    {Operation::SortOnCountry, dos::Op::Flush, ENOSPC, 0, "meridan.$$$", "Error 61 : No more space on harddisk.",
     false, prefixdb::kSortWindowBytes},
    {Operation::SortOnCountry, dos::Op::Write, ENOSPC, 300, "meridan.pri", "Error 61 : No more space on harddisk."},
    {Operation::Delete, dos::Op::Write, ENOSPC, 0, "meridan.$$$", "Error 61 : No more space on harddisk."},
    {Operation::Delete, dos::Op::Write, ENOSPC, 30, "meridan.$$$", "Error 61 : No more space on harddisk."},
    {Operation::Delete, dos::Op::Read, ENOMEDIUM, 20, "meridan.prf",
     "Error 71 : No disk in drive or drive not closed."},
    {Operation::Delete, dos::Op::Open, EACCES, 0, "meridan.$$$", "Error 70 : File acces denied !!."},
    {Operation::Delete, dos::Op::Commit, ENOSPC, 0, "", "Error 61 : No more space on harddisk."},
    {Operation::Delete, dos::Op::Rename, EROFS, 0, "", "Error 70 : File acces denied !!."},
    // The new search file put in place of the old one.
    {Operation::Delete, dos::Op::Rename, EACCES, 0, "meridan.pri", "Error 70 : File acces denied !!."},
    {Operation::Delete, dos::Op::Commit, ENOSPC, 0, "meridan.pri", "Error 61 : No more space on harddisk."},
    {Operation::SortOnCountry, dos::Op::Flush, ENOSPC, 0, "meridan.pri", "Error 61 : No more space on harddisk."},
    {Operation::SortOnCountry, dos::Op::Rename, EIO, 0, "meridan.pri",
     "Error 57 : Error occured during read of write operations."},
    {Operation::Delete, dos::Op::Write, ENOSPC, 700, "meridan.pri", "Error 61 : No more space on harddisk."},
    {Operation::SortOnCountry, dos::Op::Flush, ENOSPC, 0, "meridan.$$$", "Error 61 : No more space on harddisk."},
    {Operation::Delete, dos::Op::Flush, ENOSPC, 0, "meridan.$$$", "Error 61 : No more space on harddisk."},
    {Operation::Pass, dos::Op::Flush, ENOSPC, 0, "meridan.prf", "Error 61 : No more space on harddisk."},
    {Operation::Pass, dos::Op::Write, ENOSPC, 2, "meridan.prf",
     "Error 61 : No more space on harddisk."},  // the third of four runs
    {Operation::Pass, dos::Op::Read, ENOMEDIUM, 3, "meridan.prf", "Error 71 : No disk in drive or drive not closed."},
    {Operation::Pass, dos::Op::Open, EROFS, 0, "meridan.prf", "Error 70 : File acces denied !!.", true},
    {Operation::SortOnCountry, dos::Op::Open, EACCES, 0, "meridan.pri", "Error 70 : File acces denied !!.", true},
};

constexpr int kRecords = 200;
const std::vector<size_t> kMarked = {2, 3, 30, 60};

class Faults : public Batch {
 protected:
  void SetUp() override {
    Batch::SetUp();
    common::ResetCommon();
    common::BuildErrorTable();
    common::ArmReportHandler();
    common::Common().Station[common::kOwnLocatorField - 1] = "JO22";
    ::setenv("MERIDAN_FREEMEM", "100000000", 1);
  }
  // After a run that ended in the error report: no faults, a fresh screen
  // and handler, and neither the search file nor a scratch copy left.
  void NextRun() {
    dos::ClearFaults();
    toolkit::ResetToolkit();
    platform::ResetMachine();
    toolkit::InitToolkit();
    common::ArmReportHandler();
    std::remove("meridan.pri");
    std::remove("meridan.$$$");
  }
  void TearDown() override {
    ::unsetenv("MERIDAN_FREEMEM");
    prefixdb::SetSortWindowBytes(prefixdb::kSortWindowBytes);
    Batch::TearDown();
  }

  // Scratch copies of the search file in the folder.
  static int ScratchCopiesLeft() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().filename().string().rfind("meridan.pri.", 0) == 0) ++n;
    return n;
  }
  std::string wantSearch_;  // the search file of the last undisturbed run

  // The operation as its menu command runs it, on fe; the deletion under
  // the background and list windows, as the list leaves them. Returns the
  // run's exit code.
  static int RunOperation(Operation op, platform::HeadlessFrontEnd& fe) {
    if (op == Operation::Delete) {
      toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
      toolkit::OpenWindow(3, 2, 21, 78, 0x1F, 1, 0);
    }
    return platform::RunHeadless(
        [&] {
          switch (op) {
            case Operation::SortOnCountry: prefixedit::SortPrefixFile(prefixedit::SortKey::Country); break;
            case Operation::Pass: prefixedit::DistanceAnglePass(prefixedit::PassMode::Calculate); break;
            case Operation::Delete: {
              prefixdb::OpenPrefixFile();
              prefixedit::CountPrefixRecords();
              prefixdb::MarkTable mark(kRecords + 1, 0);
              for (size_t n : kMarked) mark[n] = 1;
              prefixedit::DeleteMarked(mark);
              break;
            }
          }
          return 0;
        },
        fe);
  }

  // Runs the operation with its confirmation answered and the error
  // report answered with answer; returns the run's exit code.
  int Run(Operation op, char answer, const std::string& message, bool early, bool* reported) {
    // A search file with a node in it, which the operations delete first.
    WriteFile("meridan.pri", std::string(14, 'N'));
    platform::HeadlessFrontEnd fe;
    if (!early) fe.Add(Char('y'));
    fe.Add(std::function<void()>([&, message] {
      const std::string row = platform::RowBytes(12);
      *reported =
          row.find(message + " (S)top or (R)etry") != std::string::npos ||
          (row.find(message) != std::string::npos && platform::RowBytes(13).find("(R)etry") != std::string::npos);
      EXPECT_TRUE(*reported) << "row 12: " << row;
      EXPECT_NE(platform::RowBytes(11).find(" Error report "), std::string::npos);
    }));
    fe.Add(Char(answer));
    if (early) fe.Add(Char('y'));
    fe.Add(Char(' '));  // the closing "Press any key... "
    return RunOperation(op, fe);
  }

  // The prefix file an undisturbed run gives.
  std::string Undisturbed(Operation op, const std::string& before) {
    WriteFile("meridan.prf", before);
    platform::HeadlessFrontEnd fe;
    fe.Add(Char('y'));
    fe.Add(Char(' '));
    RunOperation(op, fe);
    const std::string after = ReadFile("meridan.prf");
    wantSearch_ = ReadFile("meridan.pri");
    WriteFile("meridan.prf", before);
    std::remove("meridan.pri");
    toolkit::ResetToolkit();
    return after;
  }
};

TEST_F(Faults, RetryCarriesOnToTheUndisturbedResult) {
  const std::string before = Join(Mixed(kRecords));
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(std::string(Name(f.op)) + " " + f.message + " skip " + std::to_string(f.skip));
    const std::string want = Undisturbed(f.op, before);
    prefixdb::SetSortWindowBytes(f.window);
    dos::InjectFault(f.what, f.err, f.skip, 1, f.file);
    bool reported = false;
    EXPECT_EQ(Run(f.op, 'r', f.message, f.early, &reported), 0);
    EXPECT_TRUE(reported);
    EXPECT_EQ(ReadFile("meridan.prf"), want);
    if (f.op != Operation::Pass) ExpectIndexes(Split(want));
    EXPECT_EQ(toolkit::WindowCount(), 0);
    EXPECT_FALSE(testsupport::Exists("meridan.$$$"));
    dos::ClearFaults();
    toolkit::ResetToolkit();
    std::remove("meridan.pri");
  }
}

TEST_F(Faults, StopLeavesTheOldFileOrTheCompleteNewOne) {
  const std::string before = Join(Mixed(kRecords));
  const auto oldRecords = Split(before);
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(std::string(Name(f.op)) + " " + f.message + " skip " + std::to_string(f.skip));
    const std::string want = Undisturbed(f.op, before);
    prefixdb::SetSortWindowBytes(f.window);
    dos::InjectFault(f.what, f.err, f.skip, 0, f.file);  // fails for ever
    bool reported = false;
    EXPECT_EQ(Run(f.op, 's', f.message, f.early, &reported), 0);
    EXPECT_TRUE(reported);
    const std::string now = ReadFile("meridan.prf");
    if (f.op == Operation::Pass) {
      // In place, record by record: every record is its old or its new self.
      const auto newRecords = Split(want), nowRecords = Split(now);
      ASSERT_EQ(nowRecords.size(), oldRecords.size());
      for (size_t i = 0; i < nowRecords.size(); ++i)
        EXPECT_TRUE(nowRecords[i] == oldRecords[i] || nowRecords[i] == newRecords[i]) << i;
    } else {
      EXPECT_TRUE(now == before || now == want)
          << "records now " << now.size() / 46 << ", before " << before.size() / 46;
      // The search file too is the old one or the whole new one.
      const std::string pri = ReadFile("meridan.pri");
      EXPECT_TRUE(pri == std::string(14, 'N') || pri == wantSearch_) << pri.size() << " bytes";
      EXPECT_EQ(ScratchCopiesLeft(), 0);
    }
    NextRun();
    WriteFile("meridan.prf", before);
  }
}

// A sort or a deletion stopped in the error report takes its scratch copy
// away with it, also when the copy cannot be written, flushed or committed:
// the copy is as large as the prefix file, on a disk that is full. The old
// file stays whole and no file is left open.
TEST_F(Faults, StoppedSortOrDeletionRemovesItsScratchCopy) {
  const std::string before = Join(Mixed(kRecords));
  for (Operation op : {Operation::SortOnCountry, Operation::Delete}) {
    const std::string want = Undisturbed(op, before);
    for (const char* copy : {"meridan.$$$", "meridan.pri."})
      for (dos::Op what : {dos::Op::Write, dos::Op::Flush, dos::Op::Commit}) {
        SCOPED_TRACE(std::string(Name(op)) + " " + copy + " " + std::to_string(int(what)));
        WriteFile("meridan.prf", before);
        dos::InjectFault(what, ENOSPC, 0, 0, copy);  // fails for ever
        bool reported = false;
        EXPECT_EQ(Run(op, 's', "Error 61 : No more space on harddisk.", false, &reported), 0);
        EXPECT_TRUE(reported);
        // The search file's copy fails once the prefix file is in place.
        const std::string now = ReadFile("meridan.prf");
        if (copy[8] == '$') EXPECT_TRUE(now == before);
        else EXPECT_TRUE(now == before || now == want);
        EXPECT_FALSE(testsupport::Exists("meridan.$$$"));
        EXPECT_EQ(ReadFile("meridan.pri"), std::string(14, 'N'));  // the old one, not 0 bytes
        EXPECT_EQ(ScratchCopiesLeft(), 0);
        for (int n = 1; n < 8; ++n) EXPECT_FALSE(dos::IsOpen(n)) << n;
        NextRun();
      }
  }
}

}  // namespace
