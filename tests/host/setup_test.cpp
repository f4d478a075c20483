// SPDX-License-Identifier: GPL-3.0-or-later
// meridan setup on what a user gives it: only what it is told changes,
// the old file is kept, and what cannot be a call sign or a locator is
// refused in one line with the file left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/station.h"
#include "common/station_file.h"
#include "tests/support/built_program.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The launcher run here, without a terminal.
int Meridan(const std::vector<std::string>& args, std::string& out) {
  testsupport::ChildSetting setting;
  setting.environment = {{"MERIDAN_FRONTEND", "headless"}};
  return testsupport::RunBuiltProgram("meridan", args, out, setting);
}

// A station file as another host program might keep it: every field
// filled, settings 3 and 1, and bytes of its own after the record.
common::StationFields FullFields() {
  common::StationFields f;
  // The fields are numbered from 1 while the array starts at 0, so f[0] holds "field 1". Distinct
  // texts make a field written to the wrong place show up in the byte comparison.
  for (int i = 0; i < common::kStationFields; ++i) f[size_t(i)] = "field " + std::to_string(i + 1);
  f[0] = "PA3XYZ";
  f[common::kOwnLocatorField - 1] = "JO22FD";
  return f;
}
// The length is given because the text holds a NUL, which would otherwise end it after "HOST
// DATA": 9 letters and spaces plus 3 raw bytes make 12.
const std::string kAfterRecord = std::string("HOST DATA\0\x01\xFF", 12);

std::string DataFile(const common::StationFields& fields, int dateFormat, int language) {
  std::string file = std::string("MERIDAN station data\r\n\x1A");
  // NUL bytes fill the header up to the record, so that the record starts exactly at
  // kRecordOffset.
  file.resize(size_t(common::kRecordOffset), '\0');
  return file + common::MakeStationBytes(fields, dateFormat, language) + kAfterRecord;
}

// The tests name their files without a folder. Each test gets a fixture object of its own, and so
// a scratch_ of its own that lasts as long as the test.
class Setup : public ::testing::Test {
 protected:
  testsupport::ScratchDir scratch_;
};

}  // namespace

TEST_F(Setup, ChangesOnlyWhatItIsToldAndKeepsTheOldFile) {
  // Each row gives the arguments and the whole state expected afterwards. What is not named in the
  // arguments keeps the values of FullFields and the settings 3 and 1; "io91wm" is expected back
  // as "IO91WM", so letters are stored in upper case.
  const struct {
    std::vector<std::string> args;
    const char* call;
    const char* locator;
    int dateFormat, language;
  } cases[] = {
      {{"setup", "--locator", "io91wm"}, "PA3XYZ", "IO91WM", 3, 1},
      {{"setup", "--call", "dl/pa3xyz/p"}, "DL/PA3XYZ/P", "JO22FD", 3, 1},
      {{"setup", "--language", "2"}, "PA3XYZ", "JO22FD", 3, 2},
      {{"setup", "--date-format", "1", "--call", "G4ABC"}, "G4ABC", "JO22FD", 1, 1},
      {{"setup", "--call", "PA3XYZ", "--locator", "JO22", "--date-format", "2", "--language", "2"},
       "PA3XYZ",
       "JO22",
       2,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    // Every case starts from the same full file, so no case builds on the change made by the one
    // before.
    const std::string before = DataFile(FullFields(), 3, 1);
    WriteFile(common::kDataFileName, before);
    // The copy kept by the previous case has to go, or it would satisfy the check below even if
    // this run kept none.
    fs::remove(std::string(common::kDataFileName) + ".bak");
    std::string out;
    ASSERT_EQ(Meridan(c.args, out), 0) << out;
    common::StationFields want = FullFields();
    want[0] = c.call;
    want[common::kOwnLocatorField - 1] = c.locator;
    // The whole file is compared, so the header, the untouched fields and the bytes of
    // kAfterRecord must all come through unchanged.
    EXPECT_EQ(ReadFile(common::kDataFileName), DataFile(want, c.dateFormat, c.language));
    EXPECT_EQ(ReadFile(std::string(common::kDataFileName) + ".bak"), before);
    EXPECT_EQ(out, std::string("Station ") + c.call + ", locator " + c.locator +
                       " written to MERIDAN.DAT (the old one kept as MERIDAN.DAT.bak)\n");
  }
  // Nothing given for an existing file is no change at all.
  const std::string before = ReadFile(common::kDataFileName);
  std::string out;
  EXPECT_EQ(Meridan({"setup"}, out), 2);
  EXPECT_EQ(out, "meridan setup: nothing to change: give --call, --locator, --date-format or --language\n");
  EXPECT_EQ(ReadFile(common::kDataFileName), before);
}

TEST_F(Setup, OnAShortFileKeepsWhatItHoldsAndFillsTheRest) {
  // A file cut inside the record: its header and first bytes stay.
  const std::string whole = DataFile(FullFields(), 3, 1);
  // The first 100 bytes still hold the call sign, but neither the two settings nor kAfterRecord.
  WriteFile(common::kDataFileName, whole.substr(0, 100));
  std::string out;
  ASSERT_EQ(Meridan({"setup", "--locator", "KP20"}, out), 0) << out;
  common::StationFields fields;
  int dateFormat = 0, language = 0;
  ASSERT_TRUE(common::ReadDataFile(common::kDataFileName, fields, dateFormat, language));
  // Fields come back padded with spaces to their full width: 6 letters and 24 spaces for the call
  // sign, "KP20" and 2 spaces for the locator.
  EXPECT_EQ(fields[0], "PA3XYZ" + std::string(24, ' '));
  EXPECT_EQ(fields[common::kOwnLocatorField - 1], "KP20  ");
  // Both settings were lost with the cut, so 2 and 2 are expected here and not the 3 and 1 of the
  // whole file.
  EXPECT_EQ(dateFormat, 2);
  EXPECT_EQ(language, 2);
  // The file ends with the record, as the bytes after it were cut off too.
  EXPECT_EQ(ReadFile(common::kDataFileName).size(), size_t(common::kRecordOffset) + 229 + 2);
}

TEST_F(Setup, RefusesWhatCannotBeACallSignOrALocatorInOneLine) {
  // Each value is meant to meet one particular message, also where several rules are broken: "///"
  // has three slashes, yet the empty parts are reported and not the count. "PA3XYZPA3XYZPA" has 14
  // characters, one over the limit, and "12345/P" has digits and a letter but in different parts.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--call", "///"}, "\"///\" is no call sign: each / needs a call or a prefix on both sides"},
      {{"--call", "PA3XYZPA3XYZPA"}, "the call sign is longer than 13 characters"},
      {{"--call", "/PA3XYZ"}, "\"/PA3XYZ\" is no call sign: each / needs a call or a prefix on both sides"},
      {{"--call", "PA3XYZ/"}, "\"PA3XYZ/\" is no call sign: each / needs a call or a prefix on both sides"},
      {{"--call", "DL//PA3XYZ"}, "\"DL//PA3XYZ\" is no call sign: each / needs a call or a prefix on both sides"},
      {{"--call", "A/DL/PA3X/P"},
       "\"A/DL/PA3X/P\" is no call sign: more than two / (a prefix, the call and a suffix at most)"},
      {{"--call", "PAXYZ"}, "\"PAXYZ\" is no call sign: no part of it has both letters and a digit"},
      {{"--call", "12345/P"}, "\"12345/P\" is no call sign: no part of it has both letters and a digit"},
      {{"--call", ""}, "the call sign is empty"},
      {{"--call", "PA-3XYZ"}, "the call sign may hold only letters, digits and /"},
      {{"--locator", "JO22F"}, "\"JO22F\" is no Maidenhead locator (two letters A-R, two digits, two letters A-X)"},
      {{"--locator", "///"}, "\"///\" is no Maidenhead locator (two letters A-R, two digits, two letters A-X)"},
      {{"--locator", ""}, "\"\" is no Maidenhead locator (two letters A-R, two digits, two letters A-X)"},
      {{"--language", "3"}, "--language must be 1 (Dutch) or 2 (English)"},
  };
  const std::string before = DataFile(FullFields(), 3, 1);
  // Both passes matter: a refusal must leave an existing file byte for byte as it was, and must
  // not create one where there is none.
  for (const bool existing : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.args[1] + (existing ? " (existing file)" : " (no file)"));
      if (existing) WriteFile(common::kDataFileName, before);
      else fs::remove(common::kDataFileName);
      std::vector<std::string> args{"setup"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      // A new file needs both values; the one under test is the wrong one.
      if (!existing && c.args[0] != "--call") args.insert(args.end(), {"--call", "PA3XYZ"});
      // With no file, "--language 3" thus runs as setup --language 3 --call PA3XYZ --locator
      // JO22FD, while a --call case gets only the locator added.
      if (!existing && c.args[0] != "--locator") args.insert(args.end(), {"--locator", "JO22FD"});
      std::string out;
      EXPECT_EQ(Meridan(args, out), 2);
      EXPECT_EQ(out, std::string("meridan setup: ") + c.says + "\n");
      if (existing) EXPECT_EQ(ReadFile(common::kDataFileName), before);
      else EXPECT_FALSE(fs::exists(common::kDataFileName));
      // This holds only while no setup has succeeded in this folder, so the accepted calls below
      // must stay after this loop.
      EXPECT_FALSE(fs::exists(std::string(common::kDataFileName) + ".bak"));
    }
  }
  // What calls look like on the air is taken.
  for (const char* call : {"PA3XYZ", "DL/PA3XYZ/P", "VP2E/W1ABC/MM", "4U1ITU", "K1A", "PA3XYZ/MM"}) {
    SCOPED_TRACE(call);
    std::string out;
    // The last pass above left no file, so the first call creates one and needs the locator as
    // well; the later calls change it. "VP2E/W1ABC/MM" has exactly the 13 characters allowed and
    // both slashes.
    EXPECT_EQ(Meridan({"setup", "--call", call, "--locator", "JO22FD"}, out), 0) << out;
  }
}
