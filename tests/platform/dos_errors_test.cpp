// SPDX-License-Identifier: GPL-3.0-or-later
// Run-time error numbers of failing file operations, real and injected.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/os/runerror.h"
#include "platform/terminal/program.h"
#include "tests/support/run_error.h"
#include "tests/support/scratch_dir.h"

using namespace testsupport;

namespace {

struct DosFiles : ::testing::Test {
  ScratchDir dir;
  // googletest calls this after a failed assertion too, so a file number left open or a fault that
  // is still armed, such as the unlimited one in NameFilterSparesOtherFiles, does not reach the
  // next test.
  void TearDown() override {
    dos::CloseAll();
    dos::ClearFaults();
  }
};

}  // namespace

// Calls the mapping directly, with no file involved. Several errno values share one number
// (ENOSPC, EDQUOT and EFBIG all give 61), so the errno cannot be recovered from it.
TEST(ErrorNumbers, LinuxErrorsMapToTheRunTimeNumbers) {
  const struct {
    int err, number;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76},   {ELOOP, 76},     {ENOSPC, 61},       {EDQUOT, 61}, {EFBIG, 61},
      {EACCES, 70}, {EPERM, 70},     {EROFS, 70},     {EAGAIN, 70},       {EIO, 57},    {EPIPE, 57},
      {ENOMEM, 7},  {EMFILE, 67},    {ENXIO, 68},     {EBADF, 52},        {EXDEV, 74},  {EEXIST, 58},
      {EISDIR, 75}, {ENOMEDIUM, 71}, {ETIMEDOUT, 24}, {ENAMETOOLONG, 64},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ErrorNumberOfErrno(c.err), c.number) << "errno " << c.err;
}

// Real failures the file system gives, no injection.
TEST_F(DosFiles, RealFailuresGiveTheDosNumbers) {
  // One byte long, and used by several cases: as a path component, as the source of a rename that
  // must fail and so leave it in place, and last as the file too short for a 4-byte read.
  WriteFile("afile", "x");
  ::mkdir("adir", 0755);
  const struct {
    const char* what;
    std::function<void()> op;
    int number;
  } cases[] = {
      {"input of a missing file", [] { dos::Open("missing.dat", dos::Mode::Input, 1); }, 53},
      {"read-only open of a missing file", [] { dos::Open("missing.dat", dos::Mode::BinaryRead, 1); }, 53},
      {"missing directory, input", [] { dos::Open("nodir/x.dat", dos::Mode::Input, 1); }, 76},
      {"missing directory, output", [] { dos::Open("nodir/x.dat", dos::Mode::Output, 1); }, 76},
      {"missing directory, random", [] { dos::Open("nodir/x.dat", dos::Mode::Random, 1, 46); }, 76},
      {"missing directory, DOS path", [] { dos::Open("C:nodir\\x.dat", dos::Mode::Random, 1, 46); }, 76},
      {"a file where a directory should be", [] { dos::Open("afile/x.dat", dos::Mode::Output, 1); }, 76},
      {"a directory opened as a file", [] { dos::Open("adir", dos::Mode::Input, 1); }, 75},
      {"delete a missing file", [] { dos::Kill("missing.dat"); }, 53},
      {"delete in a missing directory", [] { dos::Kill("nodir/x.dat"); }, 76},
      {"rename a missing file", [] { dos::Rename("missing.dat", "other.dat"); }, 53},
      {"rename into a missing directory", [] { dos::Rename("afile", "nodir/other.dat"); }, 76},
      {"file number 0", [] { dos::Open("x.dat", dos::Mode::Output, 0); }, 52},
      {"a file number not open", [] { dos::Length(9); }, 52},
      {"record 0",
       [] {
         // This open has to succeed, or its own error would be the one compared. Records count
         // from 1, so 0 is refused with 63.
         dos::Open("r.dat", dos::Mode::Random, 1, 46);
         char b[46];
         dos::GetRecord(1, 0, b);
       },
       63},
      {"binary read past the end",
       [] {
         // Only 1 of the 4 bytes exists. ReadAt raises 62 here, where GetRecord past the end fills
         // the record with blanks.
         dos::Open("afile", dos::Mode::Binary, 1);
         char b[4];
         dos::ReadAt(1, 0, b, 4);
       },
       62},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.op), c.number) << c.what;
    // The last two cases fail after their open succeeded. Without this, "record 0" would leave
    // number 1 in use and the binary read would get 55 instead of 62.
    dos::CloseAll();
  }
}

TEST_F(DosFiles, FileNumberInUseIsError55) {
  dos::Open("a.dat", dos::Mode::Output, 3);
  // Another file name, so that only the number clashes.
  EXPECT_EQ(ErrorOf([] { dos::Open("b.dat", dos::Mode::Output, 3); }), 55);
}

TEST_F(DosFiles, ReadOnlyFileOpenedForWritingIsAccessDenied) {
  if (::geteuid() == 0) {
    // root writes anything: only the injected form can be shown here
    dos::InjectFault(dos::Op::Open, EACCES, 0, 1, "locked.dat");
  } else {
    WriteFile("locked.dat", "x");
    ::chmod("locked.dat", 0444);
  }
  EXPECT_EQ(ErrorOf([] { dos::Open("locked.dat", dos::Mode::Random, 1, 46); }), 70);
  // Had the open above wrongly succeeded, number 1 would still be taken and the next check would
  // fail with 55 as well.
  dos::CloseAll();
  WriteFile("readable.dat", "abcd");
  ::chmod("readable.dat", 0444);
  // Reading a read-only file is allowed.
  EXPECT_EQ(ErrorOf([] { dos::Open("readable.dat", dos::Mode::BinaryRead, 1); }), 0);
}

// Injected faults: the chosen operation fails with the chosen errno and
// the one before it does not.
TEST_F(DosFiles, InjectedFaultsFailTheChosenOperation) {
  const struct {
    dos::Op op;
    int err, number;
  } cases[] = {
      {dos::Op::Write, ENOSPC, 61}, {dos::Op::Write, EROFS, 70}, {dos::Op::Read, EIO, 57},
      {dos::Op::Open, EACCES, 70},  {dos::Op::Open, ENOMEM, 7},  {dos::Op::Write, EDQUOT, 61},
  };
  for (const auto& c : cases) {
    dos::ClearFaults();
    char rec[46];
    std::memset(rec, 'A', sizeof rec);
    // An open fault must be armed before the file is opened, the read and write faults only need
    // to be armed before the records, so the two kinds take separate paths.
    if (c.op == dos::Op::Open) {
      // The third argument is how many matching operations pass first: with 1, the first open
      // works and the second fails.
      dos::InjectFault(c.op, c.err, 1);
      dos::Open("f.dat", dos::Mode::Random, 1, 46);  // the first open passes
      dos::Close(1);
      EXPECT_EQ(ErrorOf([] { dos::Open("f.dat", dos::Mode::Random, 1, 46); }), c.number);
      // A failed open must leave the number free, or a retry would end in error 55.
      EXPECT_FALSE(dos::IsOpen(1));
      continue;
    }
    dos::Open("f.dat", dos::Mode::Random, 1, 46);
    // Two operations pass, so records 1 and 2 go through and record 3 fails. This relies on each
    // record call counting as one operation, whatever the cache does.
    dos::InjectFault(c.op, c.err, 2);
    // Outside ErrorOf on purpose: a fault that strikes too early escapes as an exception and fails
    // the test.
    for (int r = 1; r <= 2; ++r) {
      if (c.op == dos::Op::Write) dos::PutRecord(1, r, rec);
      else dos::GetRecord(1, r, rec);
    }
    int got = ErrorOf([&] {
      if (c.op == dos::Op::Write) dos::PutRecord(1, 3, rec);
      else dos::GetRecord(1, 3, rec);
    });
    EXPECT_EQ(got, c.number) << "errno " << c.err;
    // One time only: the retry works.
    EXPECT_EQ(ErrorOf([&] { dos::PutRecord(1, 3, rec); }), 0);
    dos::Close(1);
  }
}

TEST_F(DosFiles, NameFilterSparesOtherFiles) {
  // A count of 0 means no limit, so the fault lasts until ClearFaults.
  dos::InjectFault(dos::Op::Open, ENOSPC, 0, 0, "meridan.pri");
  EXPECT_EQ(ErrorOf([] { dos::Open("meridan.prf", dos::Mode::Random, 1, 46); }), 0);
  // Number 5 is used for all three opens. If a failed one kept it, the next would give 55.
  EXPECT_EQ(ErrorOf([] { dos::Open("meridan.pri", dos::Mode::Random, 5, 14); }), 61);
  EXPECT_EQ(ErrorOf([] { dos::Open("meridan.pri", dos::Mode::Random, 5, 14); }), 61);  // for ever
  dos::ClearFaults();
  EXPECT_EQ(ErrorOf([] { dos::Open("meridan.pri", dos::Mode::Random, 5, 14); }), 0);
}

// Over the file-size limit (ulimit -f) a write fails as on a full disk,
// error 61, instead of the kernel ending the program with SIGXFSZ.
TEST_F(DosFiles, AWriteOverTheFileSizeLimitIsError61) {
  // The child inherits a copy of any unflushed output, which could then be printed twice.
  std::fflush(nullptr);
  // The limit is set in a child because an unprivileged process cannot raise a lowered hard limit
  // again, and the other tests need to write freely.
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::setenv("MERIDAN_FRONTEND", "headless", 1);
    char arg0[] = "limited";
    char* argv[] = {arg0, nullptr};
    const int code = platform::RunProgram(1, argv, [] {
      try {
        dos::Open("USERSMAN.TXT", dos::Mode::Output, 10);
        // 4000 lines of 80 bytes make 320000 bytes, well over the limit of 65536. Output is
        // buffered, so the error may come from a Write or from the Close; both are inside the try.
        for (int line = 0; line < 4000; ++line) dos::Write(10, std::string(78, 'x') + "\r\n");
        dos::Close(10);
      } catch (const platform::RuntimeError& e) {
        // Passed on as the exit status, which keeps only 8 bits; 61 fits.
        return e.number;
      }
      return 0;
    });
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit status means something only after a normal exit, so a death by signal has to stop the
  // test here.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 61);
}
