// SPDX-License-Identifier: GPL-3.0-or-later
// One writer of a station's files: the kernel locks that tell programs
// apart, the file layer's guarded files, and no write into a file that an
// outside copy or restore has replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/os/file_lock.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_error.h"
#include "tests/support/scratch_dir.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const std::string kLock = "meridan.prf.lock";

struct FileLocks : ::testing::Test {
  ScratchDir dir;
  void TearDown() override {
    dos::CloseAll();
    dos::ClearFaults();
    platform::DropLock(kLock);
  }
};

}  // namespace

TEST(ListLockPath, EveryProgramFindsOneLockWhateverCaseItWritesTheNameIn) {
  const struct {
    const char* list;
    const char* lock;
  } cases[] = {
      {"meridan.prf", "meridan.prf.lock"},
      {"MERIDAN.PRF", "meridan.prf.lock"},
      {"station/Meridan.Prf", "station/meridan.prf.lock"},
      {"/home/ham/log/MERIDAN.PRF", "/home/ham/log/meridan.prf.lock"},
      {"other.prf", "other.prf.lock"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ListLockPath(c.list), c.lock) << c.list;
}

TEST_F(FileLocks, OneLockHoweverItsPathIsWritten) {
  fs::create_directory("sub");
  ASSERT_EQ(platform::TakeLock(kLock, "test"), platform::LockResult::Taken);
  const std::string here = fs::current_path().string();
  for (const std::string& same :
       {"./" + kLock, "sub/../" + kLock, "sub//..//./" + kLock, here + "/" + kLock, here + "/sub/../" + kLock})
    EXPECT_TRUE(platform::HoldsLock(same)) << same;
  EXPECT_FALSE(platform::HoldsLock("sub/" + kLock));
  // Let go under another spelling: gone, and the file with it.
  platform::DropLock("sub/../" + kLock);
  EXPECT_FALSE(platform::HoldsLock(kLock));
  EXPECT_FALSE(fs::exists(kLock));
}

TEST_F(FileLocks, AnotherProcessIsToldWhoHoldsTheLock) {
  OtherHolder editor(kLock, "MRDN_E02");
  ASSERT_TRUE(editor.taken());
  platform::LockHolder holder;
  EXPECT_EQ(platform::TakeLock(kLock, "mrdn-prefix", false, &holder), platform::LockResult::Held);
  EXPECT_EQ(holder.program, "MRDN_E02");
  EXPECT_EQ(holder.pid, long(editor.pid()));
  EXPECT_FALSE(platform::HoldsLock(kLock));

  editor.Release();
  EXPECT_FALSE(fs::exists(kLock)) << "the holder removes its lock file when it lets go";
  EXPECT_EQ(platform::TakeLock(kLock, "mrdn-prefix"), platform::LockResult::Taken);
  EXPECT_EQ(ReadFile(kLock), "mrdn-prefix " + std::to_string(::getpid()) + "\n");
  EXPECT_EQ(platform::TakeLock(kLock, "mrdn-prefix"), platform::LockResult::Taken) << "taken twice by one process";
  platform::DropLock(kLock);
  EXPECT_FALSE(fs::exists(kLock));
}

TEST_F(FileLocks, AKilledHolderBlocksNobody) {
  OtherHolder editor(kLock, "MRDN_E02");
  ASSERT_TRUE(editor.taken());
  editor.Kill();
  ASSERT_TRUE(fs::exists(kLock)) << "kill -9 leaves the file, not the lock";
  EXPECT_EQ(platform::TakeLock(kLock, "MRDN_E02"), platform::LockResult::Taken);
  EXPECT_EQ(ReadFile(kLock), "MRDN_E02 " + std::to_string(::getpid()) + "\n") << "the dead holder's note replaced";

  // A note left by a program that is long gone, lock file and all.
  platform::DropLock(kLock);
  WriteFile(kLock, "MRDN_E02 99999\n");
  EXPECT_EQ(platform::TakeLock(kLock, "meridan"), platform::LockResult::Taken);
}

// A waiter that was blocked on the old lock file while its holder removed
// it must not count the removed file as held: a third program has made a
// new one under the name by then.
TEST_F(FileLocks, AWaiterTakesTheLockOnlyOnTheFileThatBearsTheName) {
  OtherHolder first(kLock, "mrdn-prefix");
  ASSERT_TRUE(first.taken());
  platform::LockResult waited = platform::LockResult::Failed;
  std::thread waiter([&] { waited = platform::TakeLock(kLock, "mrdn-prefix", true); });
  // The waiter has opened the old file and sleeps in its lock; it cannot
  // be seen from here, so give it the chance to get there.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first.Release();
  waiter.join();
  ASSERT_EQ(waited, platform::LockResult::Taken);
  EXPECT_TRUE(fs::exists(kLock));
  // Whoever comes next is refused: the lock is on the file of that name.
  OtherHolder third(kLock, "mrdn-prefix");
  EXPECT_FALSE(third.taken());
  platform::DropLock(kLock);
}

TEST_F(FileLocks, NoLockFileWhereTheFolderIsMissing) {
  int err = 0;
  EXPECT_EQ(platform::TakeLock("no/such/folder/meridan.prf.lock", "x", false, nullptr, &err),
            platform::LockResult::Failed);
  EXPECT_EQ(err, ENOENT);
}

// The editor's files while another editor has them: the open fails as on a
// file another DOS program has locked; other files are not guarded.
TEST_F(FileLocks, AGuardedFileHeldElsewhereIsAccessDeniedUntilItIsFree) {
  WriteFile("MERIDAN.PRF", std::string(46, 'A'));
  dos::GuardFiles({"meridan.prf", "meridan.pri"}, kLock, "MRDN_E02");
  {
    OtherHolder other(kLock, "MRDN_E02");
    ASSERT_TRUE(other.taken());
    for (const char* name : {"meridan.prf", "MERIDAN.PRF", "meridan.pri"})
      EXPECT_EQ(ErrorOf([&] { dos::Open(name, dos::Mode::Random, 1, 46); }), 70) << name;
    EXPECT_EQ(ErrorOf([] { dos::Open("meridan.$$$", dos::Mode::Binary, 2); }), 0) << "not a guarded name";
    dos::Close(2);
    EXPECT_EQ(ErrorOf([] { dos::Open("sub/meridan.prf", dos::Mode::Random, 3, 46); }), 76)
        << "only the current folder's files are guarded";
    other.Release();
  }
  // The retry after the other editor ended.
  ASSERT_EQ(ErrorOf([] { dos::Open("meridan.prf", dos::Mode::Random, 1, 46); }), 0);
  EXPECT_TRUE(platform::HoldsLock(kLock));
  // Closed and opened again within one action: still held, never let go
  // in between.
  dos::Close(1);
  EXPECT_TRUE(platform::HoldsLock(kLock));
  EXPECT_FALSE(OtherHolder(kLock, "MRDN_E02").taken());
  dos::ReleaseGuard();
  EXPECT_FALSE(platform::HoldsLock(kLock));
  EXPECT_FALSE(fs::exists(kLock));

  // The exit path lets it go too.
  dos::Open("meridan.pri", dos::Mode::Random, 5, 14);
  EXPECT_TRUE(platform::HoldsLock(kLock));
  dos::CloseAll();
  EXPECT_FALSE(platform::HoldsLock(kLock));
  dos::GuardFiles({}, kLock, "MRDN_E02");
}

// An outside copy or restore puts another file under the name while the
// editor holds the old one: the changes are not written into a file nobody
// finds any more. Put back, the retry writes them.
TEST_F(FileLocks, NoWriteIntoAFileThatIsNoLongerTheOneOfItsName) {
  const std::string kOld(46 * 3, 'o'), kOutside(46 * 3, 'x'), kRecord(46, 'N');
  const struct {
    const char* how;
    void (*replace)();
  } cases[] = {
      {"renamed over",
       [] {
         WriteFile("restored", std::string(46 * 3, 'x'));
         fs::rename("restored", "meridan.prf");
       }},
      {"removed", [] { fs::remove("meridan.prf"); }},
      {"removed and made again",
       [] {
         fs::remove("meridan.prf");
         WriteFile("meridan.prf", std::string(46 * 3, 'x'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    WriteFile("meridan.prf", kOld);
    fs::create_hard_link("meridan.prf", "held");  // the file the editor holds, kept findable
    dos::Open("meridan.prf", dos::Mode::Random, 1, 46);
    dos::PutRecord(1, 2, kRecord.data());
    c.replace();
    const std::string outside = ReadFile("meridan.prf");
    EXPECT_EQ(ErrorOf([] { dos::Commit(1); }), 53);
    EXPECT_EQ(ErrorOf([] { dos::Close(1); }), 53) << "a retry still finds another file there";
    EXPECT_EQ(ReadFile("meridan.prf"), outside) << "the outside file is left as it is";
    EXPECT_EQ(ReadFile("held"), kOld) << "nothing went into the file no name leads to";
    // The user puts the file back; the retry of the Close writes the record.
    fs::rename("held", "meridan.prf");
    EXPECT_EQ(ErrorOf([] { dos::Close(1); }), 0);
    EXPECT_EQ(ReadFile("meridan.prf"), kOld.substr(0, 46) + kRecord + kOld.substr(92));
    fs::remove("meridan.prf");
  }
}

TEST_F(FileLocks, SequentialOutputIsNotWrittenIntoAReplacedFileEither) {
  dos::Open("USERSMAN.TXT", dos::Mode::Output, 1);
  dos::Write(1, "the manual\r\n");
  fs::remove("USERSMAN.TXT");
  EXPECT_EQ(ErrorOf([] { dos::Close(1); }), 53);
  EXPECT_FALSE(fs::exists("USERSMAN.TXT"));
}
