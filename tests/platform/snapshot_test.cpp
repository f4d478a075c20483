// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file another program is writing: a snapshot holds the file as
// one moment held it, never a record half old and half new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/whole_file.h"
#include "tests/support/record_rewriter.h"
#include "tests/support/run_error.h"
#include "tests/support/scratch_dir.h"

using namespace testsupport;

namespace {

constexpr int kRec = 46;
// Record 357 starts 8 bytes before 16384, a 4 KiB edge of the file and an
// 8 KiB edge of the file layer's pages.
constexpr int64_t kAcross = 357;
constexpr off_t kAcrossOffset = (kAcross - 1) * kRec;
static_assert(kAcrossOffset < 16384 && kAcrossOffset + kRec > 16384);

const std::string kA(kRec, 'A'), kB(kRec, 'B');

struct Snapshots : ::testing::Test {
  ScratchDir dir;
  void TearDown() override { dos::CloseAll(); }

  // 400 records of dots, record kAcross a.
  static void MakeList() {
    std::string bytes(400 * kRec, '.');
    bytes.replace(size_t(kAcrossOffset), kRec, kA);
    WriteFile("list.dat", bytes);
    // Written an hour ago: a save now moves its times even where they
    // move only once a clock tick.
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, "list.dat", times, 0);
  }
};

// The record across the edge as a file opened in mode gives it when all
// its records are read in order.
std::string RecordAcrossReadInOrder(dos::Mode mode) {
  dos::Open("list.dat", mode, 1, kRec);
  char record[kRec];
  std::string found;
  for (int64_t r = 1; r <= 400; ++r) {
    dos::GetRecord(1, r, record);
    if (r == kAcross) found.assign(record, kRec);
  }
  dos::Close(1);
  return found;
}

}  // namespace

TEST_F(Snapshots, AReaderBesideARewrittenRecordSeesItWholeEveryTime) {
  MakeList();
  RecordRewriter writer("list.dat", kAcrossOffset, kA, kB);
  // Each reader gets the record across the edge as its whole read sees it.
  const struct {
    const char* reader;
    bool snapshot;  // expected never to mix
    std::function<std::string()> read;
  } readers[] = {
      {"ReadSnapshot", true,
       [] {
         const int fd = ::open("list.dat", O_RDONLY | O_CLOEXEC);
         std::string bytes;
         const int err = dos::ReadSnapshot(fd, 1 << 20, bytes);
         ::close(fd);
         return err == 0 ? bytes.substr(size_t(kAcrossOffset), kRec) : "error " + std::to_string(err);
       }},
      {"a file opened as a Snapshot, its records read in order", true,
       [] { return RecordAcrossReadInOrder(dos::Mode::Snapshot); }},
      // The peers: the file layer's page cache, which loads the pages of
      // the record at two moments, and the plain buffered read the readers made before, which
      // the kernel lets a write overtake page by page. Counted, not held
      // to anything.
      {"a file opened as BinaryRead (a peer)", false, [] { return RecordAcrossReadInOrder(dos::Mode::BinaryRead); }},
      {"a plain read (a peer)", false,
       [] {
         const int fd = ::open("list.dat", O_RDONLY | O_CLOEXEC);
         std::string bytes(400 * kRec, '\0');
         const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
         ::close(fd);
         return n == ssize_t(bytes.size()) ? bytes.substr(size_t(kAcrossOffset), kRec) : "short read";
       }},
  };
  constexpr int kReads = 3000;
  for (const auto& r : readers) {
    const ReadTally t = TallyReads(r.read, kA, kB, kReads);
    std::printf("[ reads ] %s: %d reads, %d a, %d b, %d mixed\n", r.reader, t.reads, t.a, t.b, t.mixed);
    if (!r.snapshot) continue;
    EXPECT_EQ(t.mixed, 0) << r.reader << ", for example " << t.example;
    // Both values seen: the reads did race the writer.
    EXPECT_GT(t.a, 0) << r.reader;
    EXPECT_GT(t.b, 0) << r.reader;
  }
}

TEST_F(Snapshots, ASnapshotFileKeepsItsMomentAndTellsWhenTheFileMoved) {
  MakeList();
  dos::Open("list.dat", dos::Mode::Snapshot, 1, kRec);
  EXPECT_EQ(dos::Length(1), 400 * kRec);
  EXPECT_TRUE(dos::SnapshotCurrent(1));
  // Another program saves the record: the snapshot still reads the bytes
  // of its moment, and says it is behind.
  {
    const int fd = ::open("list.dat", O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::pwrite(fd, kB.data(), kRec, kAcrossOffset), kRec);
    ::close(fd);
  }
  char record[kRec];
  dos::GetRecord(1, kAcross, record);
  EXPECT_EQ(std::string(record, kRec), kA);
  EXPECT_FALSE(dos::SnapshotCurrent(1));
  dos::Close(1);

  // A fresh snapshot is current until the name leads to another file.
  dos::Open("list.dat", dos::Mode::Snapshot, 1, kRec);
  dos::GetRecord(1, kAcross, record);
  EXPECT_EQ(std::string(record, kRec), kB);
  EXPECT_TRUE(dos::SnapshotCurrent(1));
  WriteFile("other.dat", std::string(400 * kRec, '.'));
  ASSERT_EQ(::rename("other.dat", "list.dat"), 0);
  EXPECT_FALSE(dos::SnapshotCurrent(1));
  dos::Close(1);
}

TEST_F(Snapshots, WhatASnapshotRefuses) {
  WriteFile("afile", "abcd");
  ::mkdir("adir", 0755);
  ASSERT_EQ(::mkfifo("afifo", 0644), 0);
  const struct {
    const char* what;
    std::function<void()> op;
    int number;
  } cases[] = {
      {"a missing file", [] { dos::Open("missing.dat", dos::Mode::Snapshot, 1); }, 53},
      {"a directory", [] { dos::Open("adir", dos::Mode::Snapshot, 1); }, 75},
      // Opening a FIFO to read would wait for a writer.
      {"a FIFO", [] { dos::Open("afifo", dos::Mode::Snapshot, 1); }, 75},
      {"a write",
       [] {
         dos::Open("afile", dos::Mode::Snapshot, 1);
         dos::WriteAt(1, 0, "x", 1);
       },
       54},
      {"a read past the end",
       [] {
         dos::Open("afile", dos::Mode::Snapshot, 1);
         char b[5];
         dos::ReadAt(1, 0, b, 5);
       },
       62},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.op), c.number) << c.what;
    dos::CloseAll();
  }
  EXPECT_EQ(ReadFile("afile"), "abcd");
  // A partial last record reads as its bytes and blanks, as in any file.
  dos::Open("afile", dos::Mode::Snapshot, 1, 8);
  char record[8];
  dos::GetRecord(1, 1, record);
  EXPECT_EQ(std::string(record, 8), "abcd    ");
  dos::Close(1);
  // Beyond its bound a file is not read at all.
  const int fd = ::open("afile", O_RDONLY | O_CLOEXEC);
  std::string bytes = "left over";
  EXPECT_EQ(dos::ReadSnapshot(fd, 3, bytes), EFBIG);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(dos::ReadSnapshot(fd, 4, bytes), 0);
  EXPECT_EQ(bytes, "abcd");
  ::close(fd);
}
