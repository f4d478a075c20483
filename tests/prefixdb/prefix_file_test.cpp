// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/prefix_file.h"

#include "fixture.h"
#include "platform/dos/dos_testing.h"

using namespace prefixdb;
using namespace prefixdb_test;

namespace {

// Runs the prefix file's open, read, write, count, load and rewrite calls against a real
// meridan.prf and checks the exact bytes they leave on disk. The file cases work in the fixture's
// private directory, where a reset before and after each test closes files and clears faults and
// the error handler. Records are 46 bytes long and numbered from 1. The load and rewrite cases
// share a mark table indexed by record number and check what a RecordedProgress was told.
PrefixRecord Fields(const std::string& prefix, const std::string& country, const std::string& cq,
                    const std::string& itu, const std::string& az, const std::string& dist, const std::string& loc) {
  // Filled by position: all seven arguments are strings, so two in the wrong order would still
  // compile.
  return PrefixRecord{prefix, country, cq, itu, az, dist, loc};
}

class PrefixFile : public InDirectory {};

TEST_F(PrefixFile, WriteJustifiesEachFieldAndReadReturnsThePaddedFields) {
  OpenPrefixFile();
  WritePrefixRecord(1, Fields("DL", "Germany", "EU-14", "5", "7", "612", "JO31"));
  // Too long values keep their first characters.
  WritePrefixRecord(2, Fields("PA0ABC", "Netherlands Antilles XX", "SA-09", "11", "270", "12345", "FK52UD"));
  ClosePrefixFile();

  // The field widths 5, 20, 5, 2, 3, 5 and 6 add up to 46. Text is padded on the right, but ITU
  // zone, azimuth and distance on the left, so 612 is stored after two blanks. Nothing separates
  // the records.
  const std::string expected =
      "DL   Germany             EU-14 5  7  612JO31  "
      "PA0ABNetherlands AntillesSA-0911270"
      "12345FK52UD";
  EXPECT_EQ(ReadFile("meridan.prf"), expected);

  OpenPrefixFile();
  const PrefixRecord e = ReadPrefixRecord(1);
  EXPECT_EQ(e.Prefix, "DL   ");
  EXPECT_EQ(e.Country, "Germany             ");
  EXPECT_EQ(e.CqZone, "EU-14");
  EXPECT_EQ(e.ItuZone, " 5");
  EXPECT_EQ(e.Azimuth, "  7");
  EXPECT_EQ(e.Distance, "  612");
  EXPECT_EQ(e.Locator, "JO31  ");
  EXPECT_EQ(EncodeRecord(e), expected.substr(0, 46));
  ClosePrefixFile();
}

TEST(RecordImages, DecodeReadsAShortImageAsIfBlankPaddedAndCutsALongOne) {
  const std::string whole = RecordImage("DL", "Germany", "EU-14", "5", "7", "612", "JO31");
  // The cut at 30 falls right after the CQ zone (5 + 20 + 5), so the four fields behind it come
  // back blank.
  const struct {
    std::string image;
    std::string encoded;
  } cases[] = {
      {whole, whole},
      {"", std::string(46, ' ')},
      {whole.substr(0, 30), whole.substr(0, 30) + std::string(16, ' ')},
      {whole + "spare bytes", whole},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeRecord(DecodeRecord(c.image)), c.encoded) << '"' << c.image << '"';
  const PrefixRecord r = DecodeRecord(whole);
  EXPECT_EQ(r.ItuZone, " 5");
  EXPECT_EQ(r.Locator, "JO31  ");
}

// The divisor is 46: length 23 gives 0.5 and goes to 0, 69 gives 1.5 and goes to 2. The last
// length gives a count too large for a signed 16-bit integer.
TEST_F(PrefixFile, RecordCountIsTheRoundedQuotientOfTheLength) {
  // Exactly half a record rounds to the even count.
  const struct {
    size_t length;
    int32_t count;
  } cases[] = {{0, 0},  {22, 0}, {23, 0}, {24, 1}, {46, 1},
               {68, 1}, {69, 2}, {70, 2}, {92, 2}, {46 * 40000 + 10, 40000}};
  for (const auto& c : cases) {
    WriteFile("meridan.prf", std::string(c.length, 'x'));
    OpenPrefixFile();
    EXPECT_EQ(PrefixRecordCount(), c.count) << c.length;
    ClosePrefixFile();
  }
}

TEST_F(PrefixFile, MissingFileIsCreatedEmpty) {
  OpenPrefixFile();
  EXPECT_EQ(PrefixRecordCount(), 0);
  ClosePrefixFile();
  EXPECT_TRUE(std::filesystem::exists("meridan.prf"));
  EXPECT_EQ(std::filesystem::file_size("meridan.prf"), 0u);
}

TEST_F(PrefixFile, WritingPastTheEndExtendsTheFileByOneRecord) {
  OpenPrefixFile();
  for (const char* p : {"PA", "ON", "DL"})
    WritePrefixRecord(PrefixRecordCount() + 1, Fields(p, "X", "EU-14", "27", "", "", "JO22"));
  EXPECT_EQ(PrefixRecordCount(), 3);
  ClosePrefixFile();
  EXPECT_EQ(ReadFile("meridan.prf"), RecordImage("PA", "X", "EU-14", "27", "", "", "JO22") +
                                         RecordImage("ON", "X", "EU-14", "27", "", "", "JO22") +
                                         RecordImage("DL", "X", "EU-14", "27", "", "", "JO22"));
}

TEST_F(PrefixFile, PartialLastRecordReadsAsItsBytesAndSurvivesAWritePastIt) {
  const std::string whole = RecordImage("PA", "Netherlands", "EU-14", "27", "", "", "JO22");
  const std::string part = RecordImage("ON", "Belgium", "EU-14", "27").substr(0, 30);
  WriteFile("meridan.prf", whole + part);
  OpenPrefixFile();
  // 46 + 30 = 76 bytes are about 1.65 records, rounded to 2, so the partial record counts. With 22
  // bytes or fewer of it the count would be 1.
  ASSERT_EQ(PrefixRecordCount(), 2);
  EXPECT_EQ(EncodeRecord(ReadPrefixRecord(2)), part + std::string(16, ' '));

  // Record 3 starts at byte 92 and the file ends at 76, so this write also has to fill the 16
  // bytes between.
  WritePrefixRecord(3, Fields("DL", "Germany", "EU-14", "28", "", "", "JO31"));
  EXPECT_EQ(PrefixRecordCount(), 3);
  ClosePrefixFile();
  // The partial record stays in place, completed with blanks, not zeros.
  EXPECT_EQ(ReadFile("meridan.prf"),
            whole + part + std::string(16, ' ') + RecordImage("DL", "Germany", "EU-14", "28", "", "", "JO31"));
}

TEST_F(PrefixFile, RecordNumbersBeyondSixteenBits) {
  OpenPrefixFile();
  // A 16-bit number would wrap 70000 to 4464. The record belongs at byte 69999 * 46 = 3219954,
  // which makes the file 3220000 bytes long.
  WritePrefixRecord(70000, Fields("VK", "Australia", "OC-30", "59", "", "", "QF56OD"));
  EXPECT_EQ(PrefixRecordCount(), 70000);
  EXPECT_EQ(ReadPrefixRecord(70000).Prefix, "VK   ");
  ClosePrefixFile();
  EXPECT_EQ(std::filesystem::file_size("meridan.prf"), 70000u * 46u);
}

TEST_F(PrefixFile, FailedWriteIsRetriedByTheErrorHandler) {
  int reports = 0;
  int reported = 0;
  platform::ArmErrorHandler([&](int number, int) {
    ++reports;
    reported = number;
    return true;  // Retry
  });
  OpenPrefixFile();
  dos::InjectFault(dos::Op::Write, ENOSPC, 0, 1, "meridan.prf");
  WritePrefixRecord(1, Fields("PA", "Netherlands", "EU-14", "27", "", "", "JO22"));
  ClosePrefixFile();
  // One report and a complete record together show that the first attempt failed and the retry
  // wrote everything.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(reported, 61);  // disk full
  EXPECT_EQ(ReadFile("meridan.prf"), RecordImage("PA", "Netherlands", "EU-14", "27", "", "", "JO22"));
}

TEST_F(PrefixFile, LoadAndRewriteDropTheMarkedRecordsAndKeepTheOthersByteForByte) {
  std::vector<std::string> images;
  for (const char* p : {"PA", "ON", "DL", "F", "G"}) images.push_back(RecordImage(p, p, "EU-14", "27"));
  std::string bytes;
  for (auto& i : images) bytes += i;
  WriteFile("meridan.prf", bytes);

  OpenPrefixFile();
  // Five records need six slots, as slot 0 belongs to no record. ON and DL are the ones marked.
  MarkTable mark(6, 0);
  mark[2] = mark[3] = 1;
  PrefixTable table;
  RecordedProgress loading;
  PrefixRecord last;
  LoadPrefixTable(5, mark, table, loading, &last);
  // The table is packed and counts from 0: PA, F and G remain, so table[1] holds record 4.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(std::string(table[1].data(), 5), "F    ");
  // Every record read is a step, marked or not; the last one is handed back.
  EXPECT_EQ(loading.told, EveryStep(5));
  EXPECT_EQ(EncodeRecord(last), images[4]);

  RecordedProgress saving;
  // The 2 matches the number of marked records; progress runs over the rest, 5 - 2 = 3 steps.
  RewritePrefixFile(5, mark, 2, saving);
  // The rewrite itself closes the prefix file, so no ClosePrefixFile follows, and it may leave no
  // other number from 1 to 7 open.
  EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
  for (int n = 1; n < 8; ++n) EXPECT_FALSE(dos::IsOpen(n)) << n;
  EXPECT_EQ(saving.told, EveryStep(3));  // over the kept records
  EXPECT_EQ(ReadFile("meridan.prf"), images[0] + images[3] + images[4]);
}

TEST_F(PrefixFile, RewriteEndsItsProgressBeforeTheNewFileIsPutInPlace) {
  WritePrefixFile({"PA", "ON"});
  OpenPrefixFile();
  MarkTable mark(3, 0);
  mark[1] = 1;
  // The rename that puts the new file in place fails: the progress has
  // ended by then, and the old file stands.
  dos::InjectFault(dos::Op::Rename, EACCES);
  // Returning false declines the retry, and the failure then arrives as the ProgramEnd caught
  // below.
  platform::ArmErrorHandler([](int, int) { return false; });
  RecordedProgress saving;
  try {
    RewritePrefixFile(2, mark, 1, saving);
    ADD_FAILURE() << "the failed rename was not reported";
  } catch (const platform::ProgramEnd&) {
  }
  EXPECT_EQ(saving.told, EveryStep(1));
  EXPECT_EQ(ReadFile("meridan.prf"), RecordImage("PA", "C1", "EU-14", "27", "", "", "JO22") +
                                         RecordImage("ON", "C2", "EU-14", "27", "", "", "JO22"));
}

TEST_F(PrefixFile, RewriteOfEveryRecordMarkedLeavesAnEmptyFile) {
  WritePrefixFile({"PA", "ON"});
  OpenPrefixFile();
  // This sets slot 0 too, yet the rewrite is passed 2, for records 1 and 2 alone.
  MarkTable mark(3, 1);
  PrefixTable table;
  RecordedProgress loading, saving;
  LoadPrefixTable(2, mark, table, loading);
  EXPECT_TRUE(table.empty());
  RewritePrefixFile(2, mark, 2, saving);
  EXPECT_EQ(std::filesystem::file_size("meridan.prf"), 0u);
  // With no record kept, begin 0 and end are still told, with no step between them.
  EXPECT_EQ(saving.told, EveryStep(0));
}

}  // namespace
