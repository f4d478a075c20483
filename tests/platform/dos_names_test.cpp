// SPDX-License-Identifier: GPL-3.0-or-later
// Names as DOS treats them: found whatever their case, created as written;
// find-first with attribute masks; delete and rename.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "tests/support/scratch_dir.h"

using namespace testsupport;

namespace {
// TearDown runs before the fixture's members are destroyed, so file numbers a test left open, for
// instance after a failed ASSERT, are closed while dir still exists and are free for the next
// test.
struct DosNames : ::testing::Test {
  ScratchDir dir;
  void TearDown() override { dos::CloseAll(); }
};
}  // namespace

TEST_F(DosNames, ExistingNamesAreFoundWhateverTheirCase) {
  WriteFile("MERIDAN.PRF", std::string(46, 'P'));
  ::mkdir("Data", 0755);
  WriteFile("Data/Station.Dat", "station");
  EXPECT_EQ(dos::ResolveName("meridan.prf"), "MERIDAN.PRF");
  EXPECT_EQ(dos::ResolveName("DATA/STATION.DAT"), "Data/Station.Dat");
  // The drive letter is dropped and the backslash becomes a slash, so the result is a relative
  // Linux path in the case found on disk.
  EXPECT_EQ(dos::ResolveName("C:DATA\\station.dat"), "Data/Station.Dat");
  EXPECT_EQ(dos::ResolveName(dir.path() + "/data/STATION.dat"), dir.path() + "/Data/Station.Dat");
  // Missing: the name as written, directories found as far as they exist.
  EXPECT_EQ(dos::ResolveName("data/New.Txt"), "Data/New.Txt");
  // The first part already matches nothing, so the whole name comes back unchanged.
  EXPECT_EQ(dos::ResolveName("nodir/New.Txt"), "nodir/New.Txt");

  // Record length 46 against a 46-byte file makes exactly one record. Records count from 1, so
  // GetRecord(1, 1, rec) reads file number 1, record 1, which is the whole file.
  dos::Open("meridan.prf", dos::Mode::Random, 1, 46);
  EXPECT_EQ(dos::Length(1), 46);
  char rec[46];
  dos::GetRecord(1, 1, rec);
  EXPECT_EQ(std::string(rec, 46), std::string(46, 'P'));
  dos::Close(1);
  EXPECT_FALSE(Exists("meridan.prf"));  // no second file beside the first
}

TEST_F(DosNames, NewFileGetsTheNameAsWritten) {
  dos::Open("UsersMan.TXT", dos::Mode::Output, 10);
  dos::Write(10, "x");
  dos::Close(10);
  EXPECT_TRUE(Exists("UsersMan.TXT"));
  // This check needs a file system that tells case apart, as do the other Exists checks on a
  // second spelling.
  EXPECT_FALSE(Exists("USERSMAN.TXT"));
}

TEST_F(DosNames, FindFirstHonoursTheAttributeMask) {
  WriteFile("NORMAL.DAT", "12345");
  WriteFile(".hidden", "h");
  ::mkdir("SUBDIR", 0755);
  WriteFile("README", "r");
  WriteFile("RO.DAT", "r");
  ::chmod("RO.DAT", 0444);
  // The mask adds kinds of entry to the plain files and never takes plain files away: 0x02 admits
  // hidden names, 0x10 directories, and 0x37 is 0x01, 0x02, 0x04, 0x10 and 0x20 together. A
  // leading dot counts as hidden. A read-only file needs no mask bit, so ro.dat is found with 0.
  const struct {
    const char* spec;
    uint8_t mask;
    bool found;
  } cases[] = {
      {"normal.dat", 0, true}, {"NORMAL.DAT", 0x37, true}, {"subdir", 0, false},         {"SUBDIR", 0x10, true},
      {"subdir", 0x37, true},  {".hidden", 0, false},      {".hidden", 0x02, true},      {"*.DAT", 0, true},
      {"N?RMAL.*", 0, true},   {"readme.*", 0, true},      {"missing.dat", 0x37, false}, {"nodir/*.*", 0x37, false},
      {"ro.dat", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::FindFirst(c.spec, c.mask), c.found) << c.spec << " " << int(c.mask);

  dos::DirEntry e;
  ASSERT_TRUE(dos::FindFirst("normal.dat", 0, &e));
  EXPECT_EQ(e.name, "NORMAL.DAT");
  EXPECT_EQ(e.size, 5);
  EXPECT_EQ(e.attr & dos::kAttrDirectory, 0);
  ASSERT_TRUE(dos::FindFirst("subdir", 0x10, &e));
  EXPECT_NE(e.attr & dos::kAttrDirectory, 0);
  ASSERT_TRUE(dos::FindFirst("RO.DAT", 0, &e));
  EXPECT_NE(e.attr & dos::kAttrReadOnly, 0);
  // With mask 0 a wildcard never returns the directory.
  ASSERT_TRUE(dos::FindFirst("*", 0, &e));
  // The order of directory entries is not fixed, so any of the three plain files may come first;
  // the test looks at the attributes instead of a name.
  EXPECT_EQ(e.attr & (dos::kAttrDirectory | dos::kAttrHidden), 0);
}

TEST_F(DosNames, KillAndRenameWorkOnExistingNamesWhateverTheirCase) {
  WriteFile("OLD.PRF", "old");
  WriteFile("NEW.TMP", "new");
  dos::Rename("new.tmp", "old.prf");  // replaces OLD.PRF, not a second file old.prf
  EXPECT_EQ(ReadFile("OLD.PRF"), "new");
  EXPECT_FALSE(Exists("old.prf"));
  EXPECT_FALSE(Exists("NEW.TMP"));
  dos::Kill("Old.Prf");
  EXPECT_FALSE(Exists("OLD.PRF"));
}

TEST(NameMatches, WildcardsAsFindFirstUsesThem) {
  // A question mark needs exactly one character, so MERIDAN.PR? refuses MERIDAN.PR. A trailing .*
  // also fits a name without a dot: FILE.* takes FILE but not FILEX. banana holds "an" only twice,
  // so the pattern asking for it three times fails.
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "MERIDAN.PRF", true},
      {"*.*", "README", true},
      {"*.PRF", "meridan.prf", true},
      {"*.PRF", "meridan.pri", false},
      {"MERIDAN.PR?", "MERIDAN.PRI", true},
      {"MERIDAN.PR?", "MERIDAN.PR", false},
      {"$", "$", true},
      {"$", "$$", false},
      {"*", "", true},
      {"?", "", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a", "banana", true},
      {"*an*an*", "banana", true},
      {"*an*an*an*", "banana", false},
      {"FILE.*", "FILE", true},
      {"FILE.*", "FILEX", false},
      {"**", "x", true},
      {"", "", true},
      {"", "x", false},
      // many stars against a long name: answered at once, not by trying every split
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::NameMatches(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}
