// SPDX-License-Identifier: GPL-3.0-or-later
// A reader takes the prefix file and the search file as one moment held
// the two, even when another program replaces them in between.
#include <cstdio>
#include <vector>

#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixdb/search_file_check.h"
#include "tests/prefixdb/fixture.h"

using namespace prefixdb;
using namespace prefixdb_test;
using testsupport::RecordImage;

namespace {

class SearchPair : public InDirectory {
 protected:
  // meridan.prf with these records and its search file.
  static void MakeList(const std::vector<std::string>& prefixes) {
    std::string bytes;
    for (const std::string& p : prefixes) bytes += RecordImage(p, "SOMEWHERE");
    WriteFile("meridan.prf", bytes);
    OpenPrefixFile();
    const int32_t records = PrefixRecordCount();
    OpenSearchFile();
    RebuildSearchFile(records);
    CloseSearchFile();
    ClosePrefixFile();
  }
};

}  // namespace

TEST_F(SearchPair, AListReplacedBetweenTheTwoOpensIsTakenAgainWithItsSearchFile) {
  // The list as a sort in another program leaves it, kept aside.
  MakeList({"DL", "PA", "ZZA"});
  WriteFile("sorted.prf", ReadFile("meridan.prf"));
  WriteFile("sorted.pri", ReadFile("meridan.pri"));
  MakeList({"PA", "ZZA", "DL"});

  std::vector<int> opened;
  OpenSearchPairToRead([&](int file) {
    opened.push_back(file);
    // The other program's sort lands just after the list was taken.
    if (opened.size() == 2) {
      ASSERT_EQ(std::rename("sorted.prf", "meridan.prf"), 0);
      ASSERT_EQ(std::rename("sorted.pri", "meridan.pri"), 0);
    }
  });
  EXPECT_EQ(opened, (std::vector<int>{kPrefixFileNumber, kSearchFileNumber, kPrefixFileNumber, kSearchFileNumber}));
  const SearchFileCheck check = CheckSearchFile();
  EXPECT_EQ(check.ProblemCount, 0) << (check.Problems.empty() ? "" : check.Problems[0]);
  EXPECT_EQ(ReadPrefixRecord(1).Prefix, "DL   ");
  CloseSearchFile();
  ClosePrefixFile();

  // Undisturbed, each file is taken once.
  opened.clear();
  OpenSearchPairToRead([&](int file) { opened.push_back(file); });
  EXPECT_EQ(opened, (std::vector<int>{kPrefixFileNumber, kSearchFileNumber}));
}
