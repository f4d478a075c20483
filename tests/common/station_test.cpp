// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/station.h"
#include "fixture.h"
#include "platform/os/settings.h"

using namespace common;
using testing_common::ScratchDir;

namespace {

// Checks how the 14 station fields are joined into a record, split again and read from a host data
// file. Sample() gives the fields, MakeStationBytes turns them and the two settings into file
// bytes, and WriteHostFile puts these behind filler and names file and offset in Common().Items.
// ReadStationRecord then fills Station, DateFormat and Language in the same shared Common(), so
// the tests that loop call ResetCommon first and set Items after it.
StationFields Sample() {
  StationFields f;
  // Each field is filled to its full width with a letter of its own, so a boundary that is off by
  // one shows up in the comparison.
  for (int i = 0; i < kStationFields; ++i)
    f[size_t(i)] = std::string(size_t(kStationFieldWidths[size_t(i)]), char('a' + i));
  f[0] = "PA3XYZ" + std::string(24, ' ');
  f[9] = "JO22FD";
  return f;
}

class Station : public ScratchDir {
 protected:
  // A host data file: header bytes, then the record and its setting bytes.
  void WriteHostFile(const std::string& tail, int offset = 100) {
    // The letter H occurs nowhere in Sample(), so reading from too low an offset cannot pass
    // unnoticed.
    WriteFile("HOST.DAT", std::string(size_t(offset), 'H') + tail);
    Common().Items.DataFile = "HOST.DAT";
    Common().Items.RecordOffset = offset;
  }
};

}  // namespace

TEST(StationRecord, FieldsCoverTheRecordExactly) {
  int sum = 0;
  for (int w : kStationFieldWidths) sum += w;
  EXPECT_EQ(size_t(sum), kStationRecordLength);
  std::string plain = JoinStationRecord(Sample());
  ASSERT_EQ(plain.size(), kStationRecordLength);
  EXPECT_EQ(plain.substr(176, 6), "JO22FD");  // field 10 at positions 177-182
  EXPECT_EQ(SplitStationRecord(plain), Sample());
}

TEST_F(Station, RecordAndSettingBytesReadBackAtTheirOffset) {
  WriteHostFile(MakeStationBytes(Sample(), 3, 1) + "trailing host data");
  ReadStationRecord();
  EXPECT_EQ(Common().Station, Sample());
  // kOwnLocatorField counts from 1, the array from 0.
  EXPECT_EQ(Common().Station[kOwnLocatorField - 1], "JO22FD");
  EXPECT_EQ(Common().DateFormat, 3);
  EXPECT_EQ(Common().Language, 1);
}

TEST_F(Station, DataFileIsOnlyReadEvenWhenItIsReadOnly) {
  WriteHostFile(MakeStationBytes(Sample(), 1, 2));
  std::string before = ReadFile("HOST.DAT");
  ASSERT_EQ(::chmod("HOST.DAT", 0444), 0);
  struct stat st;
  ASSERT_EQ(::stat("HOST.DAT", &st), 0);
  ReadStationRecord();
  struct stat after;
  ASSERT_EQ(::stat("HOST.DAT", &after), 0);
  // The mode alone may not stop every user from writing, so time stamp and content are compared as
  // well.
  EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode & 0777, 0444u);
  EXPECT_EQ(Common().Station[9], "JO22FD");
  EXPECT_EQ(ReadFile("HOST.DAT"), before);
  EXPECT_FALSE(dos::IsOpen(1));
}

TEST_F(Station, MissingOrShortFilesLeaveFieldsEmptyOrPartlyFilled) {
  const std::string full = MakeStationBytes(Sample(), 1, 1);
  // Both settings are stored as 1, so a 2 below is the default that stays when its byte is
  // missing. With 179 bytes kept, field 10, which starts at position 177, gets three characters
  // and fields 11 to 14 stay empty.
  const struct {
    const char* name;
    size_t keep;       // bytes of record + settings that the file holds
    size_t fieldsSet;  // fields that get text
    int dateFormat, language;
  } cases[] = {
      {"whole record, one setting byte", kStationRecordLength + 1, 14, 1, 2},
      {"whole record, no setting bytes", kStationRecordLength, 14, 2, 2},
      {"ends inside field 10", 179, 10, 2, 2},
      {"header only", 0, 0, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the fields of the case before would remain and hide a short read.
    ResetCommon();
    WriteHostFile(full.substr(0, c.keep));
    ReadStationRecord();
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(Common().Station[i].empty(), i >= c.fieldsSet) << "field " << i + 1;
    EXPECT_EQ(Common().DateFormat, c.dateFormat);
    EXPECT_EQ(Common().Language, c.language);
    EXPECT_FALSE(dos::IsOpen(1));
  }
  ResetCommon();
  WriteHostFile(full.substr(0, 179));
  ReadStationRecord();
  EXPECT_EQ(Common().Station[9], "JO2");  // positions 177-179 of the record
}

TEST_F(Station, NoFileNamedOrAnOffsetPastTheEndReadsNothing) {
  const struct {
    const char* name;
    std::string path;
    int32_t offset;
  } cases[] = {
      {"empty path (items 1 to 3 empty)", "", 0},
      {"no such file", "C:\\NOWHERE\\MERIDAN.DAT", 0},
      {"offset past the end", "HOST.DAT", 100000},
      {"negative offset", "HOST.DAT", -5},
  };
  // The file is there and valid, so in the last two cases only the offset can be the reason that
  // nothing is read.
  WriteFile("HOST.DAT", MakeStationBytes(Sample(), 1, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCommon();
    Common().Items.DataFile = c.path;
    Common().Items.RecordOffset = c.offset;
    ReadStationRecord();
    EXPECT_EQ(Common().Station, StationFields{});
    EXPECT_EQ(Common().DateFormat, 2);
    EXPECT_EQ(Common().Language, 2);
  }
}

TEST_F(Station, DosPathWithDifferentCaseFindsTheFile) {
  WriteHostFile(MakeStationBytes(Sample(), 2, 2));
  std::string dosPath = platform::DosPathOf(dir_ + "/host.dat");
  // Replaces only the path with a lower-case one; the offset set by WriteHostFile stays.
  Common().Items.DataFile = dosPath;
  ReadStationRecord();
  EXPECT_EQ(Common().Station[9], "JO22FD");
}
