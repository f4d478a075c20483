/*
 * Checks the prefix file routines on real files in the test's own directory: fixed records of 46
 * bytes, read and written through the single record buffer in the editor state. The tests open the
 * file, set CurrentRecord, fill or fetch the buffer, and compare the raw bytes once the file is
 * closed. Buffer, current record and record count are shared by these calls, so a stale value from
 * an earlier step can hide a mistake. The bulk tests mark records, load the unmarked ones into a
 * table and rewrite the file without the marked ones, which also closes it.
 */
#include "prefixdb/prefix_file.h"

#include "fixture.h"
#include "platform/headless.h"

using namespace prefixedit;
using namespace prefixedit_test;

namespace {

// Takes the fields in the order they have in the record. The values go in unpadded, since padding
// and cutting are the work of PutPrefixRecord. CurrentRecord is left alone and must be set
// separately.
void SetBuffer(const std::string& prefix, const std::string& country, const std::string& cq,
               const std::string& itu, const std::string& az, const std::string& dist,
               const std::string& loc) {
  EditorState& e = Editor();
  e.Prefix = prefix;
  e.Country = country;
  e.CqZone = cq;
  e.ItuZone = itu;
  e.Azimuth = az;
  e.Distance = dist;
  e.Locator = loc;
}

class PrefixFile : public InDirectory {};

// Text fields are filled with blanks on the right and the three numeric ones on the left, so ITU
// zone 5 becomes " 5" and distance 612 becomes "  612". Too long text is cut at the field width:
// "PA0ABC" is stored as "PA0AB".
TEST_F(PrefixFile, PutJustifiesEachFieldAndGetReturnsThePaddedFields) {
  OpenPrefixFile();
  Editor().CurrentRecord = 1;
  SetBuffer("DL", "Germany", "EU-14", "5", "7", "612", "JO31");
  PutPrefixRecord();
  Editor().CurrentRecord = 2;
  // Too long values keep their first characters.
  SetBuffer("PA0ABC", "Netherlands Antilles XX", "SA-09", "11", "270", "12345", "FK52UD");
  PutPrefixRecord();
  ClosePrefixFile();

  const std::string expected =
      "DL   Germany             EU-14 5  7  612JO31  "
      "PA0ABNetherlands AntillesSA-0911270" "12345FK52UD";
  EXPECT_EQ(ReadFile("meridan.prf"), expected);

  OpenPrefixFile();
  // The buffer still holds the second record, so the values checked next can only have come from
  // the file.
  Editor().CurrentRecord = 1;
  GetPrefixRecord();
  const EditorState& e = Editor();
  EXPECT_EQ(e.Prefix, "DL   ");
  EXPECT_EQ(e.Country, "Germany             ");
  EXPECT_EQ(e.CqZone, "EU-14");
  EXPECT_EQ(e.ItuZone, " 5");
  EXPECT_EQ(e.Azimuth, "  7");
  EXPECT_EQ(e.Distance, "  612");
  EXPECT_EQ(e.Locator, "JO31  ");
  EXPECT_EQ(RecordImage(), expected.substr(0, 46));
  ClosePrefixFile();
}

// With 46 bytes to a record, 23 bytes are 0.5 and give 0, while 69 are 1.5 and give 2; both halves
// go to the even number. 24 bytes are just over half and already count as one record.
TEST_F(PrefixFile, RecordCountIsTheRoundedQuotientOfTheLength) {
  // Exactly half a record rounds to even, as the run-time's conversion does.
  const struct {
    size_t length;
    int32_t count;
  } cases[] = {{0, 0}, {22, 0}, {23, 0}, {24, 1}, {46, 1}, {68, 1}, {69, 2}, {70, 2}, {92, 2},
               {46 * 40000 + 10, 40000}};
  for (const auto& c : cases) {
    WriteFile("meridan.prf", std::string(c.length, 'x'));
    OpenPrefixFile();
    EXPECT_EQ(CountPrefixRecords(), c.count) << c.length;
    // The count is both returned and left in the editor state, and the two must agree.
    EXPECT_EQ(Editor().RecordCount, c.count);
    ClosePrefixFile();
  }
}

TEST_F(PrefixFile, MissingFileIsCreatedEmpty) {
  OpenPrefixFile();
  EXPECT_EQ(CountPrefixRecords(), 0);
  ClosePrefixFile();
  EXPECT_TRUE(std::filesystem::exists("meridan.prf"));
  EXPECT_EQ(std::filesystem::file_size("meridan.prf"), 0u);
}

// Each append writes the buffer behind the last record and makes the new record the current one,
// so count and current record both end on 3.
TEST_F(PrefixFile, AppendingExtendsTheFileByOneRecordAndRecounts) {
  OpenPrefixFile();
  CountPrefixRecords();
  for (const char* p : {"PA", "ON", "DL"}) {
    SetBuffer(p, "X", "EU-14", "27", "", "", "JO22");
    AppendPrefixRecord();
  }
  EXPECT_EQ(Editor().RecordCount, 3);
  EXPECT_EQ(Editor().CurrentRecord, 3);
  ClosePrefixFile();
  EXPECT_EQ(ReadFile("meridan.prf"), Image("PA", "X", "EU-14", "27", "", "", "JO22") +
                                         Image("ON", "X", "EU-14", "27", "", "", "JO22") +
                                         Image("DL", "X", "EU-14", "27", "", "", "JO22"));
}

TEST_F(PrefixFile, PartialLastRecordReadsAsItsBytesAndSurvivesAnAppend) {
  const std::string whole = Image("PA", "Netherlands", "EU-14", "27", "", "", "JO22");
  // Only 30 of 46 bytes, so the file is 76 bytes long. 76 / 46 is 1.65 and rounds to 2, which
  // makes the fragment reachable as record 2.
  const std::string part = Image("ON", "Belgium", "EU-14", "27").substr(0, 30);
  WriteFile("meridan.prf", whole + part);
  OpenPrefixFile();
  ASSERT_EQ(CountPrefixRecords(), 2);
  Editor().CurrentRecord = 2;
  GetPrefixRecord();
  // The 16 bytes missing from the file must read as blanks, not as leftovers in the buffer.
  EXPECT_EQ(RecordImage(), part + std::string(16, ' '));

  SetBuffer("DL", "Germany", "EU-14", "28", "", "", "JO31");
  // The new record belongs at offset 92, leaving a gap from 76 to 91 behind the fragment that has
  // to be filled.
  AppendPrefixRecord();
  EXPECT_EQ(Editor().RecordCount, 3);
  ClosePrefixFile();
  // The partial record stays in place, completed with blanks, not zeros.
  EXPECT_EQ(ReadFile("meridan.prf"),
            whole + part + std::string(16, ' ') + Image("DL", "Germany", "EU-14", "28", "", "", "JO31"));
}

// Record 70000 starts at byte 69999 * 46 = 3219954. A record number cut to sixteen bits would land
// on record 4464 and leave a much shorter file.
TEST_F(PrefixFile, RecordNumbersBeyondSixteenBits) {
  OpenPrefixFile();
  Editor().CurrentRecord = 70000;
  SetBuffer("VK", "Australia", "OC-30", "59", "", "", "QF56OD");
  PutPrefixRecord();
  EXPECT_EQ(CountPrefixRecords(), 70000);
  Editor().CurrentRecord = 70000;
  // Emptied so that the old buffer content cannot pass for a successful read.
  Editor().Prefix.clear();
  GetPrefixRecord();
  EXPECT_EQ(Editor().Prefix, "VK   ");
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
  // Lets no write through first and fails exactly one, so the repeated write succeeds.
  dos::InjectFault(dos::Op::Write, ENOSPC, 0, 1, "meridan.prf");
  Editor().CurrentRecord = 1;
  SetBuffer("PA", "Netherlands", "EU-14", "27", "", "", "JO22");
  PutPrefixRecord();
  ClosePrefixFile();
  // One report means that the retry went through; the file check below shows that the record was
  // written once and whole.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(reported, 61);  // disk full
  EXPECT_EQ(ReadFile("meridan.prf"), Image("PA", "Netherlands", "EU-14", "27", "", "", "JO22"));
}

TEST_F(PrefixFile, LoadAndRewriteDropTheMarkedRecordsAndKeepTheOthersByteForByte) {
  std::vector<std::string> images;
  for (const char* p : {"PA", "ON", "DL", "F", "G"}) images.push_back(Image(p, p, "EU-14", "27"));
  std::string bytes;
  for (auto& i : images) bytes += i;
  WriteFile("meridan.prf", bytes);

  OpenPrefixFile();
  CountPrefixRecords();
  // The table is indexed by record number, so five records need six entries and entry 0 is unused.
  MarkTable mark(6, 0);
  mark[2] = mark[3] = 1;
  PrefixTable table;
  LoadPrefixTable(mark, table);
  ASSERT_EQ(table.size(), 3u);
  // Kept records close up in their old order: PA, F, G, with F second.
  EXPECT_EQ(std::string(table[1].data(), 5), "F    ");
  EXPECT_EQ(platform::TextAt(17, 49, 4), " 100");

  // The second argument is the number of marked records and has to match the table.
  RewritePrefixFile(mark, 2);
  EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
  for (int n = 1; n < 8; ++n) EXPECT_FALSE(dos::IsOpen(n)) << n;
  EXPECT_EQ(platform::TextAt(18, 49, 4), " 100");
  EXPECT_EQ(ReadFile("meridan.prf"), images[0] + images[3] + images[4]);
}

TEST_F(PrefixFile, RewriteFiguresAreWorkedOutOverTheKeptRecords) {
  // 3 of 300 marked: step 2.97; the figure after record w is int(w / 2.97).
  std::vector<std::string> prefixes(300, "PA");
  WritePrefixFile(prefixes);
  OpenPrefixFile();
  CountPrefixRecords();
  MarkTable mark(301, 0);
  // First, middle and last record are marked, so both ends of the file are covered.
  mark[1] = mark[100] = mark[300] = 1;
  PrefixTable table;
  LoadPrefixTable(mark, table);
  EXPECT_EQ(table.size(), 297u);
  // Stop the rewrite after the 150th written record to see its figure.
  // (The rewrite goes to a scratch file beside "meridan.prf".)
  dos::InjectFault(dos::Op::Write, EIO, 150, 1, "meridan.");
  bool seen = false;
  platform::ArmErrorHandler([&](int, int) {
    EXPECT_EQ(platform::TextAt(18, 49, 4), "  50");  // int(150 / 2.97)
    seen = true;
    // Retry lets the rewrite run on to its end, so the size check below covers all 297 kept
    // records.
    return true;
  });
  RewritePrefixFile(mark, 3);
  EXPECT_TRUE(seen);
  EXPECT_EQ(std::filesystem::file_size("meridan.prf"), 297u * 46u);
}

TEST_F(PrefixFile, RewriteOfEveryRecordMarkedLeavesAnEmptyFile) {
  WritePrefixFile({"PA", "ON"});
  OpenPrefixFile();
  CountPrefixRecords();
  // Every entry is 1, so no record is kept. The figure must still end on 100 although there is
  // nothing to step through.
  MarkTable mark(3, 1);
  PrefixTable table;
  LoadPrefixTable(mark, table);
  EXPECT_TRUE(table.empty());
  RewritePrefixFile(mark, 2);
  EXPECT_EQ(std::filesystem::file_size("meridan.prf"), 0u);
  EXPECT_EQ(platform::TextAt(18, 49, 4), " 100");
}

}  // namespace
