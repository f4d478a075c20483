// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "prefixdb/sort_testing.h"
#include "prefixedit/actions.h"
#include "prefixedit/progress.h"
#include "prefixedit/sort_command.h"
#include "tests/prefixedit/batch_fixture.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

using namespace batch_test;
using platform::key::Char;
using prefixedit::SortKey;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The quicksort with the middle record's key as pivot, on records in
// memory: the order the sort on disk has to give, equal keys included.
void ModelSort(std::vector<std::string>& r, size_t start, size_t length, long lo, long hi) {
  const auto key = [&](long k) { return r[size_t(k)].substr(start, length); };
  long i = lo, j = hi;
  const std::string pivot = key((lo + hi) / 2);
  do {
    while (key(i) < pivot && i < hi) ++i;
    while (key(j) > pivot && j > lo) --j;
    if (i <= j) {
      std::swap(r[size_t(i)], r[size_t(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) ModelSort(r, start, length, lo, j);
  if (i < hi) ModelSort(r, start, length, i, hi);
}

std::vector<std::string> Modelled(std::vector<std::string> r, bool onCountry) {
  if (!r.empty()) ModelSort(r, onCountry ? 5 : 0, onCountry ? 20 : 5, 0, long(r.size()) - 1);
  return r;
}

class Sort : public Batch {
 protected:
  int RunSort(SortKey key, platform::HeadlessFrontEnd& fe) {
    return platform::RunHeadless(
        [&] {
          prefixedit::SortPrefixFile(key);
          return 0;
        },
        fe);
  }
  void SortYes(SortKey key) {
    platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
    EXPECT_EQ(RunSort(key, fe), 0);
  }
};

TEST_F(Sort, PrefixKeysInByteOrderWithoutFolding) {
  const std::vector<std::string> in = {Rec("Ka", "a"), Rec("pa", "b"),    Rec("K1", "c"),
                                       Rec("KA", "d"), Rec("\x8eX", "i"), Rec("4X", "e"),
                                       Rec("K", "f"),  Rec("3A", "g"),    Rec(" K", "h")};
  WriteFile("meridan.prf", Join(in));
  SortYes(SortKey::Prefix);
  std::vector<std::string> prefixes;
  for (const std::string& r : ReadRecords()) prefixes.push_back(r.substr(0, 5));
  // Code page 437 letters above 127 come after every ASCII character.
  EXPECT_EQ(prefixes, (std::vector<std::string>{" K   ", "3A   ", "4X   ", "K    ", "K1   ", "KA   ", "Ka   ",
                                                "pa   ", "\x8eX   "}));
  ExpectIndexes(ReadRecords());
}

// Countries that differ in one byte only, at every position of the key,
// and in bytes above 127.
TEST_F(Sort, CountryKeysCompareEveryBytePosition) {
  std::vector<std::string> in, want;
  const std::string base = "ABCDEFGHIJKLMNOPQRST";
  for (int at = 19; at >= 0; --at) {
    std::string higher = base, highest = base;
    higher[size_t(at)] = char(base[size_t(at)] + 1);
    highest[size_t(at)] = '\x9a';
    in.push_back(Rec("H" + std::to_string(at), higher));
    in.push_back(Rec("X" + std::to_string(at), highest));
  }
  in.push_back(Rec("B", base));
  WriteFile("meridan.prf", Join(in));
  SortYes(SortKey::Country);
  const auto out = ReadRecords();
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 1; i < out.size(); ++i)
    EXPECT_LT(out[i - 1].substr(5, 20), out[i].substr(5, 20)) << i;  // unsigned, as char_traits compares
  EXPECT_EQ(out.front().substr(0, 1), "B");
}

// Worked by hand: the exchanges of the partition leave A2 before A1, where
// a stable sort would keep A1 first.
TEST_F(Sort, EqualCountriesTogetherInTheOrderOfTheExchanges) {
  WriteFile("meridan.prf", Join({Rec("B1", "B"), Rec("A1", "A"), Rec("B2", "B"), Rec("A2", "A")}));
  SortYes(SortKey::Country);
  std::vector<std::string> prefixes;
  for (const std::string& r : ReadRecords()) prefixes.push_back(r.substr(0, 2));
  EXPECT_EQ(prefixes, (std::vector<std::string>{"A2", "A1", "B1", "B2"}));
}

TEST_F(Sort, OneRecordStaysAsItIs) {
  const std::string one = Rec("DL", "Germany", "EU-14", "28", " 45", "  123", "JO31");
  WriteFile("meridan.prf", one);
  SortYes(SortKey::Country);
  EXPECT_EQ(ReadFile("meridan.prf"), one);
  ExpectIndexes({one});
}

// Larger files with many equal keys: the exact order of the in-place
// quicksort, the search file built in that order, no scratch file left.
TEST_F(Sort, OrderIsThatOfTheInPlaceQuicksort) {
  for (int n : {2, 3, 17, 200, 1000}) {
    for (SortKey key : {SortKey::Prefix, SortKey::Country}) {
      const auto in = Mixed(n, unsigned(n + (key == SortKey::Prefix ? 1 : 2)));
      WriteFile("meridan.prf", Join(in));
      SortYes(key);
      const auto out = ReadRecords();
      EXPECT_EQ(out, Modelled(in, key == SortKey::Country))
          << n << " records, on " << (key == SortKey::Country ? "Country" : "Prefix");
      auto a = in, b = out;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b);
      ExpectIndexes(out);
      EXPECT_FALSE(Exists("meridan.$$$"));
    }
  }
}

// Ranges sorted on the file, in a window in memory, or partly each: always
// the same order.
TEST_F(Sort, WindowSizeChangesNothing) {
  const auto in = Mixed(2000, 5);
  const auto want = Modelled(in, true);
  for (int64_t window : {int64_t(0), int64_t(46), int64_t(46 * 7), int64_t(46 * 150), int64_t(46 * 1999),
                         prefixdb::kSortWindowBytes}) {
    prefixdb::SetSortWindowBytes(window);
    WriteFile("meridan.prf", Join(in));
    SortYes(SortKey::Country);
    EXPECT_EQ(ReadRecords(), want) << "window " << window;
    ExpectIndexes(want);
  }
  prefixdb::SetSortWindowBytes(prefixdb::kSortWindowBytes);
}

// A partition too large for memory, streamed through two stretches of 64
// records: i stops on the first record of its second stretch right after
// an exchange at the end of its first, and j then runs down past that
// exchanged record, so it must be read back as exchanged, not as it stood
// in the old file.
TEST_F(Sort, StreamedPartitionSeesItsOwnExchanges) {
  std::vector<std::string> in;
  for (int k = 0; k < 200; ++k) {
    const char* country = k < 63 ? "A" : k == 99 ? "M" : "Z";
    in.push_back(Rec("P" + std::to_string(k), country));
  }
  const auto want = Modelled(in, true);
  for (int64_t window : {int64_t(2 * 64 * 46), int64_t(2 * 64 * 46 + 46), int64_t(0)}) {
    prefixdb::SetSortWindowBytes(window);
    WriteFile("meridan.prf", Join(in));
    SortYes(SortKey::Country);
    EXPECT_EQ(ReadRecords(), want) << "window " << window;
    auto a = in, b = ReadRecords();
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "window " << window;
  }
  prefixdb::SetSortWindowBytes(prefixdb::kSortWindowBytes);
}

TEST_F(Sort, SortFileOnAnyRecordLayout) {
  // Records of 10 bytes, key at 3..4; a partial last record stays behind
  // the sorted ones, untouched.
  WriteFile("data.dat",
            "..zz......"
            "..aa,,,,,,"
            "..mm;;;;;;"
            "..aa::::::"
            "tail");
  platform::HeadlessFrontEnd fe;
  platform::RunHeadless(
      [] {
        prefixedit::FigureProgress sorting{19};
        prefixdb::SortFile("data.dat", 10, 3, 2, sorting);
        return 0;
      },
      fe);
  EXPECT_EQ(ReadFile("data.dat"),
            "..aa::::::"
            "..aa,,,,,,"
            "..mm;;;;;;"
            "..zz......"
            "tail");
}

// A scratch file left by a run that was cut short is emptied, not reused.
TEST_F(Sort, LeftoverScratchFileIsEmptiedFirst) {
  WriteFile("meridan.$$$", std::string(46 * 50, 'Z'));
  const auto in = Mixed(7);
  WriteFile("meridan.prf", Join(in));
  SortYes(SortKey::Prefix);
  EXPECT_EQ(ReadRecords(), Modelled(in, false));
  EXPECT_FALSE(Exists("meridan.$$$"));
}

TEST_F(Sort, EmptyFileAndRefusalChangeNothing) {
  WriteFile("meridan.prf", "");
  platform::HeadlessFrontEnd none;
  EXPECT_EQ(RunSort(SortKey::Prefix, none), 0);
  EXPECT_EQ(toolkit::WindowCount(), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), "");

  const auto in = Mixed(20);
  WriteFile("meridan.prf", Join(in));
  WriteFile("meridan.pri", "old index");
  for (uint16_t answer : {Char('n'), platform::key::Enter, platform::key::Esc}) {
    platform::HeadlessFrontEnd fe({answer});
    EXPECT_EQ(RunSort(SortKey::Country, fe), 0);
    EXPECT_EQ(ReadRecords(), in);
    EXPECT_EQ(ReadFile("meridan.pri"), "old index");
    EXPECT_EQ(toolkit::WindowCount(), 0);
    EXPECT_FALSE(dos::IsOpen(1));
    EXPECT_FALSE(dos::IsOpen(5));
    EXPECT_EQ(platform::TextAt(25, 1, 20), " ESC-Previous Menu  ");
  }
}

// The three lines of the progress window: with 200 records the creating
// figure climbs by halves to 100 and the line ends on " 100".
TEST_F(Sort, WindowsAndProgressLines) {
  for (SortKey key : {SortKey::Prefix, SortKey::Country}) {
    prefixdb::SetSortWindowBytes(key == SortKey::Prefix ? 0 : prefixdb::kSortWindowBytes);
    WriteFile("meridan.prf", Join(Mixed(200)));
    ProgressFrontEnd fe({18, 19, 20});
    fe.Add(std::function<void()>([] {
      EXPECT_EQ(platform::TextAt(2, 32, 18), " Sort prefix file ");
      EXPECT_EQ(platform::TextAt(21, 22, 37), "This'll take a while, Continue? (y/N)");
      EXPECT_EQ(platform::AttrAt(21, 22), 0x4F);
    }));
    fe.Add(Char('Y'));
    fe.Add(std::function<void()>([key] {
      const std::string title = key == SortKey::Country ? " Sort on Country " : " Sort on Prefix ";
      EXPECT_NE(platform::RowBytes(17).find(title), std::string::npos);
      EXPECT_EQ(platform::TextAt(18, 25, 30), "Clearing searchfile   :  100 %");
      EXPECT_EQ(platform::TextAt(19, 25, 30), "Sorting prefixfile    :  100 %");
      EXPECT_EQ(platform::TextAt(20, 25, 30), "Creating searchfile   :  100 %");
      EXPECT_EQ(platform::AttrAt(18, 25), 0x4F);
      EXPECT_EQ(platform::AttrAt(20, 50), 0x47);
      EXPECT_NE(platform::RowBytes(21).find(" Press any key... "), std::string::npos);
      EXPECT_EQ(platform::RowBytes(25), std::string(80, ' '));
      EXPECT_FALSE(dos::IsOpen(1));
      EXPECT_FALSE(dos::IsOpen(5));
    }));
    fe.Add(Char(' '));
    EXPECT_EQ(RunSort(key, fe), 0);
    std::vector<std::string> halves;
    for (int f = 0; f <= 100; ++f) halves.push_back(Figure(f));
    EXPECT_EQ(fe.Seen(20), halves);
    EXPECT_EQ(fe.Seen(18).back(), " 100");
    // The sorting figure follows the left end of each range: it never goes
    // down and stays below 100 until the sort is done.
    const auto& sorting = fe.Seen(19);
    ASSERT_GE(sorting.size(), 2u);
    EXPECT_TRUE(std::is_sorted(sorting.begin(), sorting.end()));
    EXPECT_EQ(sorting.back(), " 100");
    EXPECT_LT(std::stoi(sorting[sorting.size() - 2]), 100);
    EXPECT_EQ(toolkit::WindowCount(), 0);
  }
  prefixdb::SetSortWindowBytes(prefixdb::kSortWindowBytes);
}

}  // namespace
