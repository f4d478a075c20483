// SPDX-License-Identifier: GPL-3.0-or-later
// Buffered file access: what the program reads and what lands on disk are
// the bytes of a plain file, whatever the cache does; failures found when
// the cache is written out are raised and lose nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/os/runerror.h"
#include "tests/support/crash.h"
#include "tests/support/run_error.h"
#include "tests/support/scratch_dir.h"

using namespace testsupport;

namespace {

constexpr int kRec = 46;

std::string RecordOf(int64_t n, char version = 'a') {
  std::string r = std::to_string(n) + ":" + version;
  r.resize(kRec, char('A' + n % 26));
  r[kRec - 1] = version;
  return r;
}

// The file as a plain byte string: what every read must see.
struct Model {
  std::string bytes;
  void Write(int64_t offset, const std::string& b) {
    if (bytes.size() < size_t(offset) + b.size()) bytes.resize(size_t(offset) + b.size(), '\0');
    bytes.replace(size_t(offset), b.size(), b);
  }
  std::string Record(int64_t n) const {
    std::string r(kRec, ' ');
    size_t off = size_t((n - 1) * kRec);
    if (off < bytes.size()) r.replace(0, std::min<size_t>(kRec, bytes.size() - off), bytes.substr(off, kRec));
    return r;
  }
};

struct DosCache : ::testing::Test {
  ScratchDir dir;
  void TearDown() override {
    dos::ClearFaults();
    dos::CloseAll();
  }
};

std::string Get(int n, int64_t r) {
  char b[kRec];
  dos::GetRecord(n, r, b);
  return std::string(b, kRec);
}
void Put(int n, int64_t r, const std::string& s) { dos::PutRecord(n, r, s.data()); }

}  // namespace

// Random record and byte reads and writes over a file many times the size
// of the cache, checked against a plain byte string at every read and on
// disk after every close.
TEST_F(DosCache, MatchesAPlainFileUnderRandomWork) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Model m;
    const int64_t span = int64_t(dos::kCachePages * dos::kCachePageSize * 3 / kRec);
    dos::Open("work.dat", dos::Mode::Random, 1, kRec);
    for (int step = 0; step < 40000; ++step) {
      int what = int(rng() % 100);
      int64_t r = 1 + int64_t(rng() % uint64_t(span));
      if (what < 40) {
        std::string rec = RecordOf(r, char('a' + rng() % 26));
        Put(1, r, rec);
        m.Write((r - 1) * kRec, rec);
      } else if (what < 80) {
        ASSERT_EQ(Get(1, r), m.Record(r)) << "record " << r << " step " << step;
      } else if (what < 88) {
        // bytes across record and page boundaries
        int64_t off = int64_t(rng() % uint64_t(span * kRec));
        std::string b(1 + rng() % 9000, char('0' + rng() % 10));
        dos::WriteAt(1, off, b.data(), b.size());
        m.Write(off, b);
      } else if (what < 95) {
        int64_t off = int64_t(rng() % (m.bytes.size() + 1));
        size_t len = std::min<size_t>(1 + rng() % 9000, m.bytes.size() - size_t(off));
        std::string b(len, '?');
        dos::ReadAt(1, off, b.data(), len);
        ASSERT_EQ(b, m.bytes.substr(size_t(off), len)) << "offset " << off;
      } else if (what < 99 || rng() % 8 != 0) {
        ASSERT_EQ(dos::Length(1), int64_t(m.bytes.size()));
      } else {
        dos::Close(1);
        ASSERT_EQ(ReadFile("work.dat"), m.bytes);
        dos::Open("WORK.DAT", dos::Mode::Random, 1, kRec);
      }
    }
    dos::Close(1);
    EXPECT_EQ(ReadFile("work.dat"), m.bytes);
    dos::Kill("work.dat");
  }
}

TEST_F(DosCache, PartialLastRecordReadsAsItsBytesThenBlanksAndIsNeverCut) {
  std::string three = RecordOf(1) + RecordOf(2) + RecordOf(3);
  WriteFile("p.prf", three + "PARTIAL-30-BYTES-OF-RECORD-4..");  // 30 bytes
  dos::Open("p.prf", dos::Mode::Random, 1, kRec);
  EXPECT_EQ(dos::Length(1), 3 * kRec + 30);
  EXPECT_EQ(Get(1, 4), "PARTIAL-30-BYTES-OF-RECORD-4.." + std::string(16, ' '));
  EXPECT_EQ(Get(1, 5), std::string(kRec, ' '));
  EXPECT_EQ(Get(1, 1000000), std::string(kRec, ' '));
  Put(1, 2, RecordOf(2, 'z'));  // an earlier record: the partial one stays as it is
  EXPECT_EQ(dos::Length(1), 3 * kRec + 30);
  dos::Close(1);
  EXPECT_EQ(ReadFile("p.prf"), RecordOf(1) + RecordOf(2, 'z') + RecordOf(3) + "PARTIAL-30-BYTES-OF-RECORD-4..");

  dos::Open("p.prf", dos::Mode::Random, 1, kRec);
  Put(1, 4, RecordOf(4));  // the partial record is overwritten in its own place
  EXPECT_EQ(dos::Length(1), 4 * kRec);
  dos::Close(1);
  EXPECT_EQ(ReadFile("p.prf"), RecordOf(1) + RecordOf(2, 'z') + RecordOf(3) + RecordOf(4));
}

TEST_F(DosCache, WritesPastTheEndLeaveAZeroGapAndLengthSeesThem) {
  dos::Open("gap.dat", dos::Mode::Random, 1, kRec);
  EXPECT_EQ(dos::Length(1), 0);
  Put(1, 10, RecordOf(10));
  EXPECT_EQ(dos::Length(1), 10 * kRec);
  EXPECT_EQ(Get(1, 3), std::string(kRec, '\0'));
  EXPECT_EQ(Get(1, 10), RecordOf(10));
  Put(1, 20000, RecordOf(20000));  // far beyond the cache's reach
  EXPECT_EQ(dos::Length(1), 20000 * kRec);
  dos::Close(1);
  std::string disk = ReadFile("gap.dat");
  ASSERT_EQ(disk.size(), size_t(20000 * kRec));
  EXPECT_EQ(disk.substr(9 * kRec, kRec), RecordOf(10));
  EXPECT_EQ(disk.substr(19999 * kRec), RecordOf(20000));
  EXPECT_EQ(disk.substr(0, 9 * kRec), std::string(9 * kRec, '\0'));
}

TEST_F(DosCache, CommitPutsTheDataOnDiskBeforeClose) {
  dos::Open("c.dat", dos::Mode::Random, 1, kRec);
  for (int r = 1; r <= 100; ++r) Put(1, r, RecordOf(r));
  dos::Commit(1);
  std::string expect;
  for (int r = 1; r <= 100; ++r) expect += RecordOf(r);
  EXPECT_EQ(ReadFile("c.dat"), expect);  // another reader sees it all
  dos::Open("C.DAT", dos::Mode::BinaryRead, 2);
  char b[kRec];
  dos::ReadAt(2, 99 * kRec, b, kRec);
  EXPECT_EQ(std::string(b, kRec), RecordOf(100));
}

// A full disk found only when the cache is written out: raised at that
// point, nothing lost, and the repeated statement finishes the job.
TEST_F(DosCache, FailedWriteOutIsRaisedAndRepeatedWithoutLoss) {
  const struct {
    const char* what;
    std::function<void()> fail;  // the statement that finds the full disk
  } cases[] = {
      {"close", [] { dos::Close(1); }},
      {"commit", [] { dos::Commit(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dos::Open("full.dat", dos::Mode::Random, 1, kRec);
    std::string expect;
    for (int r = 1; r <= 50; ++r) {
      Put(1, r, RecordOf(r));
      expect += RecordOf(r);
    }
    dos::InjectFault(dos::Op::Flush, ENOSPC);
    EXPECT_EQ(ErrorOf(c.fail), 61);
    EXPECT_TRUE(dos::IsOpen(1));    // still open, its changes kept
    EXPECT_EQ(ErrorOf(c.fail), 0);  // Retry
    dos::Close(1);
    EXPECT_EQ(ReadFile("full.dat"), expect);
    dos::Kill("full.dat");
  }
}

TEST_F(DosCache, FullDiskWhenAPageIsPushedOutFailsThatRecordOnly) {
  dos::Open("big.dat", dos::Mode::Random, 1, kRec);
  Model m;
  const int total = int(dos::kCachePages * dos::kCachePageSize * 4 / kRec);
  dos::InjectFault(dos::Op::Flush, ENOSPC, 3, 2);  // the 4th and 5th write-outs fail
  int failures = 0;
  for (int r = 1; r <= total; ++r) {
    std::string rec = RecordOf(r);
    int err;
    while ((err = ErrorOf([&] { Put(1, r, rec); })) != 0) {  // the handler's Retry
      EXPECT_EQ(err, 61);
      ++failures;
    }
    m.Write((r - 1) * kRec, rec);
  }
  EXPECT_EQ(failures, 2);
  dos::Close(1);
  EXPECT_EQ(ReadFile("big.dat"), m.bytes);
}

TEST_F(DosCache, SequentialFilesAreBufferedAndFlushedWhole) {
  WriteFile("log.txt", "first\r\n");
  dos::Open("log.txt", dos::Mode::Append, 2);
  dos::Open("out.txt", dos::Mode::Output, 3);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  for (size_t i = 0; i < text.size(); i += 78) {
    dos::Write(2, text.substr(i, 78));
    dos::Write(3, text.substr(i, 78));
  }
  EXPECT_EQ(dos::Length(3), int64_t(text.size()));
  dos::InjectFault(dos::Op::Flush, ENOSPC, 0, 1, "out.txt");
  EXPECT_EQ(ErrorOf([] { dos::Close(3); }), 61);
  dos::Close(3);
  dos::Close(2);
  EXPECT_EQ(ReadFile("out.txt"), text);
  EXPECT_EQ(ReadFile("log.txt"), "first\r\n" + text);

  // Read back byte by byte; a DOS text file ends at byte 26.
  WriteFile("in.txt", "ab\r\n" + std::string(10000, 'x') + "\x1A" + "after");
  dos::Open("in.txt", dos::Mode::Input, 4);
  std::string got;
  while (!dos::AtEnd(4)) got += char(dos::ReadByte(4));
  EXPECT_EQ(got, "ab\r\n" + std::string(10000, 'x'));
  EXPECT_EQ(dos::ReadByte(4), -1);
}

TEST_F(DosCache, StatementsOfTheWrongModeAreBadFileMode) {
  WriteFile("in.dat", std::string(100, 'i'));
  dos::Open("in.dat", dos::Mode::BinaryRead, 1);
  dos::Open("out.dat", dos::Mode::Output, 2);
  dos::Open("in.dat", dos::Mode::Input, 3);
  char b[kRec] = {};
  EXPECT_EQ(ErrorOf([&] { dos::WriteAt(1, 0, b, 4); }), 54);
  EXPECT_EQ(ErrorOf([&] { dos::PutRecord(3, 1, b); }), 54);
  EXPECT_EQ(ErrorOf([&] { dos::ReadByte(2); }), 54);
  EXPECT_EQ(ErrorOf([&] { dos::GetRecord(2, 1, b); }), 54);
  EXPECT_EQ(ReadFile("in.dat"), std::string(100, 'i'));
}

TEST_F(DosCache, SecondFileNumberOnTheSameFileSeesTheFirstOnesWrites) {
  dos::Open("meridan.prf", dos::Mode::Random, 1, kRec);
  Put(1, 1, RecordOf(1));
  Put(1, 2, RecordOf(2));
  dos::Open("MERIDAN.PRF", dos::Mode::Binary, 2);
  EXPECT_EQ(dos::Length(2), 2 * kRec);
  char b[kRec];
  dos::ReadAt(2, kRec, b, kRec);
  EXPECT_EQ(std::string(b, kRec), RecordOf(2));
}

TEST_F(DosCache, OutputOpenEmptiesTheFileForGoodWhileAnotherNumberCachesIt) {
  dos::Open("x.dat", dos::Mode::Random, 1, kRec);
  for (int r = 1; r <= 300; ++r) Put(1, r, RecordOf(r));  // still cached
  dos::Open("X.DAT", dos::Mode::Output, 2);
  EXPECT_EQ(dos::Length(1), 0);
  EXPECT_EQ(Get(1, 1), std::string(kRec, ' '));
  dos::Write(2, "new text\r\n");
  dos::Close(2);
  dos::Close(1);  // nothing of the old records comes back
  EXPECT_EQ(ReadFile("x.dat"), "new text\r\n");
}

// Writes into a page that was never read, then reads and writes around
// them in the same sectors and across gaps: what the disk held and what was
// written must both come through.
TEST_F(DosCache, WritesIntoUnreadSectorsKeepTheBytesAroundThem) {
  std::string disk;
  for (int i = 0; i < 3 * int(dos::kCachePageSize) + 700; ++i) disk += char('a' + i % 23);
  WriteFile("s.dat", disk);
  Model m;
  m.bytes = disk;
  dos::Open("s.dat", dos::Mode::Binary, 1);
  auto write = [&](int64_t off, const std::string& b) {
    dos::WriteAt(1, off, b.data(), b.size());
    m.Write(off, b);
  };
  auto check = [&](int64_t off, size_t len) {
    std::string got(len, '?');
    dos::ReadAt(1, off, got.data(), len);
    EXPECT_EQ(got, m.bytes.substr(size_t(off), len)) << "at " << off;
  };
  // Two records far apart in a page never read: the bytes between them
  // must come from the disk, not from whatever the cache's memory held.
  write(int64_t(dos::kCachePageSize) + 100, std::string(46, 'P'));
  write(int64_t(dos::kCachePageSize) + 6000, std::string(46, 'Q'));
  dos::Commit(1);
  EXPECT_EQ(ReadFile("s.dat"), m.bytes);
  write(1000, std::string(46, 'R'));  // inside sector 1 of page 0, nothing read
  check(990, 70);                     // the same sector around it
  check(0, 2000);
  write(5000, std::string(10, 'S'));                                    // the gap 1046..5000 is read first
  write(100, std::string(5, 'T'));                                      // before the span
  write(int64_t(dos::kCachePageSize) * 2 + 511, std::string(3, 'U'));   // across a sector edge
  write(int64_t(dos::kCachePageSize) * 3 + 690, std::string(40, 'V'));  // past the old end
  check(int64_t(dos::kCachePageSize) * 2, dos::kCachePageSize);
  dos::Close(1);
  EXPECT_EQ(ReadFile("s.dat"), m.bytes);
  // Written, pushed to the disk by a commit, then read around again.
  dos::Open("s.dat", dos::Mode::Binary, 1);
  write(3000, std::string(7, 'W'));
  dos::Commit(1);
  check(2990, 30);
  dos::Close(1);
  EXPECT_EQ(ReadFile("s.dat"), m.bytes);
}

TEST_F(DosCache, ReplaceWithSwapsInTheNewFileWhole) {
  WriteFile("meridan.prf", RecordOf(1) + RecordOf(2) + RecordOf(3));
  // The new contents, still partly in the cache of an open file number.
  dos::Open("meridan.new", dos::Mode::Random, 2, kRec);
  Put(2, 1, RecordOf(1));
  Put(2, 2, RecordOf(3));
  dos::InjectFault(dos::Op::Commit, EIO);
  EXPECT_EQ(ErrorOf([] { dos::ReplaceWith("meridan.new", "MERIDAN.PRF"); }), 57);
  EXPECT_EQ(ReadFile("meridan.prf"), RecordOf(1) + RecordOf(2) + RecordOf(3));  // old file intact
  dos::ReplaceWith("meridan.new", "MERIDAN.PRF");
  dos::Close(2);
  EXPECT_EQ(ReadFile("meridan.prf"), RecordOf(1) + RecordOf(3));
  EXPECT_FALSE(Exists("meridan.new"));
  EXPECT_EQ(ErrorOf([] { dos::ReplaceWith("meridan.new", "meridan.prf"); }), 53);
}

// A program killed in the middle of record writes: every record written
// before its last Commit returned is on disk exactly; of the rest, each
// byte is what was written there or zero.
TEST_F(DosCache, KilledWhileWritingKeepsEverythingCommitted) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 6; ++round) {
    int delayMs = 5 + int(rng() % 120);
    SCOPED_TRACE("kill after " + std::to_string(delayMs) + " ms");
    const int64_t total = 400000;
    auto end = RunAndKill(
        [&](const Report& report) {
          dos::Open("crash.prf", dos::Mode::Random, 1, kRec);
          for (int64_t r = 1; r <= total; ++r) {
            Put(1, r, RecordOf(r));
            if (r % 997 == 0) {
              dos::Commit(1);
              report(r);
            }
          }
          dos::Close(1);
          report(total);
        },
        std::chrono::milliseconds(delayMs));
    ASSERT_TRUE(end.killed || end.exitCode == 0);
    int64_t committed = end.reports.empty() ? 0 : end.reports.back();
    std::string disk = ReadFile("crash.prf");
    ASSERT_GE(disk.size(), size_t(committed * kRec));
    for (int64_t r = 1; r <= committed; ++r)
      ASSERT_EQ(disk.substr(size_t((r - 1) * kRec), kRec), RecordOf(r)) << "record " << r;
    for (size_t i = size_t(committed * kRec); i < disk.size(); ++i) {
      int64_t r = int64_t(i / kRec) + 1;
      char want = RecordOf(r)[i % kRec];
      ASSERT_TRUE(disk[i] == want || disk[i] == '\0') << "byte " << i;
    }
    if (!end.killed) {
      EXPECT_EQ(disk.size(), size_t(total * kRec));
    }
    ::unlink("crash.prf");
  }
}

// A file rewritten beside the old one and swapped in: a kill at any moment
// leaves the old version or the new one, whole, never a mix or a short one.
TEST_F(DosCache, KilledWhileReplacingLeavesOneWholeVersion) {
  const int records = 5000;
  auto writeVersion = [&](const char* name, char version) {
    dos::Open(name, dos::Mode::Random, 7, kRec);
    for (int r = 1; r <= records; ++r) Put(7, r, RecordOf(r, version));
    dos::Close(7);
  };
  writeVersion("meridan.prf", 'a');
  std::mt19937 rng(4242);
  for (int round = 0; round < 5; ++round) {
    int delayMs = 10 + int(rng() % 150);
    SCOPED_TRACE("kill after " + std::to_string(delayMs) + " ms");
    auto end = RunAndKill(
        [&](const Report& report) {
          for (int v = 0;; ++v) {
            char version = char('b' + v % 25);
            writeVersion("meridan.new", version);
            dos::ReplaceWith("meridan.new", "meridan.prf");
            report(version);
          }
        },
        std::chrono::milliseconds(delayMs));
    ASSERT_TRUE(end.killed);
    std::string disk = ReadFile("meridan.prf");
    ASSERT_EQ(disk.size(), size_t(records * kRec));
    char version = disk[kRec - 1];
    if (!end.reports.empty()) {
      char reported = char(end.reports.back());
      // the last one vouched for, or the one after it if the rename landed
      EXPECT_TRUE(version == reported || version == char('b' + (reported - 'b' + 1) % 25)) << version;
    }
    for (int r = 1; r <= records; ++r)
      ASSERT_EQ(disk.substr(size_t((r - 1) * kRec), kRec), RecordOf(r, version)) << "record " << r;
  }
}

// A record across two cache pages goes to the disk in one piece: when the
// first page is pushed out, its neighbour with the rest of the record goes
// with it, so that a kill between two writes never finds half a record on
// disk.
TEST_F(DosCache, ARecordAcrossTwoPagesNeverReachesTheDiskHalfWritten) {
  const int64_t records = int64_t(3 * dos::kCachePages * dos::kCachePageSize / kRec);
  std::string old;
  for (int64_t r = 1; r <= records; ++r) old += RecordOf(r, 'a');
  WriteFile("t.dat", old);
  dos::Open("t.dat", dos::Mode::Random, 1, kRec);
  const int raw = ::open("t.dat", O_RDONLY);
  ASSERT_GE(raw, 0);
  const int64_t page = int64_t(dos::kCachePageSize);
  int64_t checked = 0;
  for (int64_t r = 1; r <= records; ++r) {
    Put(1, r, RecordOf(r, 'b'));
    if (r % 200 != 0) continue;
    // Every record across a page boundary behind the work, as the disk has it.
    const int64_t upTo = (r - 1) * kRec;
    for (int64_t edge = page; edge < upTo; edge += page) {
      const int64_t n = edge / kRec + 1;  // the record the edge falls in
      if ((n - 1) * kRec == edge) continue;
      char b[kRec];
      ASSERT_EQ(::pread(raw, b, kRec, (n - 1) * kRec), kRec);
      const std::string onDisk(b, kRec);
      ASSERT_TRUE(onDisk == RecordOf(n, 'a') || onDisk == RecordOf(n, 'b'))
          << "record " << n << " after " << r << " puts: " << onDisk;
      ++checked;
    }
  }
  ::close(raw);
  EXPECT_GT(checked, 0);
  dos::Close(1);
}
