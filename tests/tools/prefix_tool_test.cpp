// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/prefix_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tools::RunPrefixTool;

namespace {

// Binary mode keeps the record bytes as they are. A file that cannot be opened gives an empty
// string and no error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Works with full paths under the temporary directory and keeps the list in a subfolder apart from
// the inputs, so a search file written anywhere but beside the list would be noticed.
class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test programs that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("mrdn_tool_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder under a process id that is now used again.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "lists");
    fixture_ = std::string(MRDN_FIXTURES) + "/tools/cty_small.dat";
    prf_ = (dir_ / "lists" / "meridan.prf").string();
  }
  // GoogleTest calls this after a failed ASSERT as well, so the folder goes either way.
  void TearDown() override { fs::remove_all(dir_); }
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunPrefixTool(args, out_, err_);
  }
  fs::path dir_;
  std::string fixture_, prf_;
  std::ostringstream out_, err_;
};

TEST_F(Tool, ImportWritesOneRecordPerPrefixAndSaysWhatItSkipped) {
  ASSERT_EQ(Run({"import", fixture_, "--out", prf_, "--literal"}), 0) << err_.str();
  const std::string bytes = ReadFile(prf_);
  ASSERT_EQ(bytes.size(), 21u * 46);
  // The fixed columns are prefix 5, country 20, CQ zone 5, ITU zone 2, azimuth 3, distance 5 and
  // locator 6, together 46. Azimuth and distance are blank after an import.
  EXPECT_EQ(bytes.substr(0, 46), "PA   Netherlands         EU-1427        JO22RG");
  // The country name fills its 20 characters and is cut there, so the CQ zone follows without a
  // space.
  EXPECT_EQ(bytes.substr(10 * 46, 46), "K    United States of AmeNA-05 8        EM47BO");
  EXPECT_NE(out_.str().find("21 prefix records from 5 entities"), std::string::npos) << out_.str();
  // AB1CDEF has seven characters and the prefix field five; it is reported and not cut, as a cut
  // prefix would match other calls.
  EXPECT_NE(out_.str().find("3 exact calls, 1 prefixes longer than five characters (AB1CDEF)"), std::string::npos)
      << out_.str();
  EXPECT_FALSE(fs::exists(prf_ + ".new"));
}

TEST_F(Tool, EveryCommandThatWritesAListLeavesASearchFileThatMatchesIt) {
  // Without a search file the editor's Edit finds nothing: each command
  // that writes meridan.prf builds one for it, a first import as well.
  const fs::path pri = dir_ / "lists" / "meridan.pri";
  const std::string csv = (dir_ / "list.csv").string();
  // The order matters: export-csv reads the list the imports made, import-csv reads that CSV, and
  // update needs a list to work on.
  const struct {
    const char* what;
    std::vector<std::string> args;
  } steps[] = {
      {"a first import", {"import", fixture_, "--out", prf_}},
      {"import --force", {"import", fixture_, "--out", prf_, "--force", "--literal"}},
      {"export-csv", {"export-csv", prf_, "--out", csv}},
      {"import-csv", {"import-csv", csv, "--out", prf_, "--force"}},
      {"update", {"update", fixture_, prf_}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Removed so that its presence afterwards proves the command built it. export-csv writes no
    // list, so the search file from the step before must still be there.
    if (std::string(step.what) != "export-csv") fs::remove(pri);
    ASSERT_EQ(Run(step.args), 0) << err_.str();
    ASSERT_TRUE(fs::exists(pri));
    EXPECT_EQ(Run({"check", prf_}), 0) << out_.str() << err_.str();
  }
}

TEST_F(Tool, IndexThenCheckIsConsistentAndCheckFindsDamage) {
  ASSERT_EQ(Run({"import", fixture_, "--out", prf_, "--literal"}), 0);
  fs::remove(dir_ / "lists" / "meridan.pri");  // the one import built
  EXPECT_EQ(Run({"check", prf_}), 1);
  EXPECT_NE(err_.str().find("no search file"), std::string::npos) << err_.str();
  ASSERT_EQ(Run({"index", prf_}), 0) << err_.str();
  const fs::path pri = dir_ / "lists" / "meridan.pri";
  // One node of 14 bytes for each of the 677 buckets and each of the 21 records: 698 * 14 = 9772
  // bytes.
  EXPECT_EQ(fs::file_size(pri), (677u + 21u) * 14);
  EXPECT_EQ(Run({"check", prf_}), 0) << out_.str();
  EXPECT_NE(out_.str().find("consistent"), std::string::npos);

  // Node 391 (bucket PA) pointing past the end of the file.
  std::string f = ReadFile(pri);
  // Nodes count from 1, so node 391 starts at 390 * 14. Both link bytes become 7F hex, which gives
  // 32639 in either byte order, far beyond node 698.
  f[390 * 14 + 6] = '\x7F';
  f[390 * 14 + 7] = '\x7F';
  // The temporary stream closes at the end of the statement, so the bytes are on file before check
  // reads them.
  std::ofstream(pri, std::ios::binary) << f;
  EXPECT_EQ(Run({"check", prf_}), 1);
  EXPECT_NE(out_.str().find("outside the file"), std::string::npos) << out_.str();
  // The head no longer leads to its entry, so that one node cannot be reached from any bucket.
  EXPECT_NE(out_.str().find("1 nodes are on no chain"), std::string::npos) << out_.str();

  // A node whose prefix does not match its record, and a record left out.
  f = ReadFile(pri);
  f.replace(677 * 14 + 1, 5, "KX   ");  // node 678: an entry of bucket 677
  f[676 * 14 + 6] = 0;                  // bucket 677's head ends at once
  std::ofstream(pri, std::ios::binary) << f;
  EXPECT_EQ(Run({"check", prf_}), 1);
  EXPECT_NE(out_.str().find("is not in the search file"), std::string::npos) << out_.str();
}

TEST_F(Tool, ExportCsvListsTheTrimmedFields) {
  ASSERT_EQ(Run({"import", fixture_, "--out", prf_}), 0);
  const std::string csv = (dir_ / "out.csv").string();
  ASSERT_EQ(Run({"export-csv", prf_, "--out", csv}), 0) << err_.str();
  const std::string text = ReadFile(csv);
  // The inner find gives the first line end and the outer one the second, so this takes the
  // heading and the first record.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator\n"
            "PA,Netherlands,EU-14,27,,,JO22RG\n");
  // The name comes from the record and not from the country file, so it is exported as cut to 20
  // characters.
  EXPECT_NE(text.find("KH6,United States of Ame,OC-31,61,,,BL11GC\n"), std::string::npos);
}

TEST_F(Tool, BadInputIsNamedAndLeavesTheOldFile) {
  std::ofstream(prf_, std::ios::binary) << "keep me";
  std::ofstream(prf_ + ".keep", std::ios::binary) << "keep me";
  const std::string bad = (dir_ / "bad.dat").string();
  std::ofstream(bad) << "Netherlands: 14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA,PB\n";
  // Status 2 is for a wrong command line, 1 for work that failed. The first rows name an existing
  // list without --force, yet the message must be about the country file.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"import", bad, "--out", prf_}, 1, "bad.dat:2: prefix list line does not end"},
      {{"import", (dir_ / "none.dat").string(), "--out", prf_}, 1, "none.dat: no such file"},
      {{"import", dir_.string(), "--out", prf_}, 1, "is a directory"},
      {{"import"}, 2, "needs a country file"},
      {{"import", fixture_, "--out"}, 2, "--out needs a value"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"index", (dir_ / "other.prf").string()}, 1, "other.prf: no such prefix file"},
      {{"index", prf_ + ".keep"}, 1, "only beside a prefix file named meridan.prf"},
      {{"check", (dir_ / "meridan.prf").string()}, 1, "no such prefix file"},
      {{}, 2, "usage"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.message;
    // Looks for the message anywhere in the text, because the file names carry the path of the
    // temporary folder.
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_EQ(ReadFile(prf_), "keep me");
}

TEST_F(Tool, RealCountryFileImportsAndIndexesConsistently) {
  const char* path = "/usr/share/hamradio-files/cty.dat";
  if (!fs::exists(path)) GTEST_SKIP() << path << " is not installed";
  ASSERT_EQ(Run({"import", path, "--out", prf_}), 0) << err_.str();
  // import has built a search file already, so this also shows that index can replace one.
  ASSERT_EQ(Run({"index", prf_}), 0) << err_.str();
  EXPECT_EQ(Run({"check", prf_}), 0) << out_.str();
}

}  // namespace

namespace {

TEST_F(Tool, ImportOverAnIndexedListRebuildsItsSearchFile) {
  // An index left from the list before would send lookups to the wrong
  // records of the new one.
  ASSERT_EQ(Run({"import", fixture_, "--out", prf_}), 0);
  ASSERT_EQ(Run({"index", prf_}), 0) << err_.str();
  const std::string smaller = (dir_ / "japan.dat").string();
  std::ofstream(smaller) << "Japan:                    25:  45:  AS:   36.40:  -138.38:    -9.0:  JA:\n"
                            "    JA,7J(27)[90];\n";
  ASSERT_EQ(Run({"import", smaller, "--out", prf_, "--force"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("meridan.pri"), std::string::npos) << out_.str();
  // Two records remain, so (677 + 2) * 14 = 9506 bytes; the file must shrink from the 9772 it had
  // for 21 records.
  EXPECT_EQ(fs::file_size(dir_ / "lists" / "meridan.pri"), (677u + 2u) * 14);
  EXPECT_EQ(Run({"check", prf_}), 0) << out_.str();

  // A list under another name has no search file of its own to mend.
  const std::string other = (dir_ / "lists" / "other.prf").string();
  ASSERT_EQ(Run({"import", fixture_, "--out", other}), 0) << err_.str();
  // Still the size for two records: importing 21 under another name in the same folder must leave
  // the search file of meridan.prf alone.
  EXPECT_EQ(fs::file_size(dir_ / "lists" / "meridan.pri"), (677u + 2u) * 14);
}

}  // namespace
