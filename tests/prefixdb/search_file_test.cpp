// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/search_file.h"

#include <cerrno>
#include <functional>
#include <random>

#include "fixture.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"

using namespace prefixdb;
using namespace prefixdb_test;

namespace {

class SearchFile : public InDirectory {
 protected:
  // Opens both files and rebuilds the index of the prefix file.
  void Rebuild() {
    OpenPrefixFile();
    records_ = PrefixRecordCount();
    OpenSearchFile();
    RebuildSearchFile(records_);
  }
  void CloseBoth() {
    CloseSearchFile();
    ClosePrefixFile();
  }
  // Counts in `reports` the run-time errors reported from here on, each
  // answered with Retry, until platform::DisarmErrorHandler.
  static void CountReports(int& reports) {
    platform::ArmErrorHandler([&reports](int, int) {
      ++reports;
      return true;
    });
  }
  std::vector<int32_t> Find(const std::string& q) const { return FindPrefix(q, records_); }
  int32_t records_ = 0;  // of the open prefix file, as last counted
};

TEST(Buckets, TwoCapitalsHashAndEverythingElseGoesToTheOtherBucket) {
  const struct {
    const char* prefix;
    int32_t bucket;
  } cases[] = {{"AA", 1},
               {"AZ", 26},
               {"BA", 27},
               {"ZZ", 676},
               {"PA", 391},
               {"PA0", 391},
               {"PA3XY", 391},
               {"K", 677},
               {"K    ", 677},
               {"3A", 677},
               {"4X", 677},
               {"pa", 677},
               {"Pa", 677},
               {"", 677},
               {"  ", 677},
               {"A1", 677},
               {"\x8E"
                "A",
                677},
               {"[A", 677}};
  for (const auto& c : cases) EXPECT_EQ(BucketOf(c.prefix), c.bucket) << '"' << c.prefix << '"';
}

TEST(Nodes, LittleEndianNumbersAndBlankPaddedPrefix) {
  SearchNode n;
  n.Flag = 'J';
  n.Prefix = "PA";
  n.Next = 0x01020304;
  n.Record = -2;
  EXPECT_EQ(EncodeNode(n), std::string("JPA   \x04\x03\x02\x01\xFE\xFF\xFF\xFF", 14));
  const SearchNode back = DecodeNode(EncodeNode(n).data());
  EXPECT_EQ(back.Prefix, "PA   ");
  EXPECT_EQ(back.Next, 0x01020304);
  EXPECT_EQ(back.Record, -2);
}

TEST_F(SearchFile, RebuildOverAnEmptyPrefixFileLeavesSixHundredSeventySevenEmptyHeads) {
  WriteFile("meridan.pri", std::string(14 * 900, 'x'));  // an old, longer index
  WriteFile("meridan.prf", "");
  Rebuild();
  CloseBoth();
  std::string expected;
  for (int i = 0; i < 677; ++i) expected += EmptyNode();
  ASSERT_EQ(expected.size(), 9478u);
  EXPECT_EQ(ReadFile("meridan.pri"), expected);
}

TEST_F(SearchFile, AddingWalksTheChainAndAppendsAnEmptyEndNode) {
  OpenSearchFile();
  ClearSearchFile();
  AddToSearchFile("PA", 5);
  dos::Commit(kSearchFileNumber);  // the file is still open: its cached writes go to disk first
  std::string f = ReadFile("meridan.pri");
  ASSERT_EQ(f.size(), 678u * 14);
  EXPECT_EQ(NodeAt(f, 391), EntryNode("PA", 678, 5));
  EXPECT_EQ(NodeAt(f, 678), EmptyNode());
  AddToSearchFile("PA0", 9);
  EXPECT_EQ(SearchNodeCount(), 679);
  CloseSearchFile();
  f = ReadFile("meridan.pri");
  ASSERT_EQ(f.size(), 679u * 14);
  EXPECT_EQ(NodeAt(f, 391), EntryNode("PA", 678, 5));
  EXPECT_EQ(NodeAt(f, 678), EntryNode("PA0", 679, 9));
  EXPECT_EQ(NodeAt(f, 679), EmptyNode());
  for (int n = 1; n <= 677; ++n)
    if (n != 391) {
      ASSERT_EQ(NodeAt(f, n), EmptyNode()) << n;
    }
}

TEST_F(SearchFile, RebuildWritesTheSameBytesAsAddingEachRecordInTurn) {
  // Skewed like real data: many in a few buckets, bucket 677 well used.
  std::mt19937 rng(7);
  std::vector<std::string> prefixes;
  const char* pool[] = {"K",   "W",  "N",   "PA", "PA0", "DL", "DL1", "3A",  "4X", "VK",  "VK2", "JA",
                        "JA1", "UA", "UA9", "G",  "F",   "I",  "EA",  "EA8", "ZS", "ZZ9", "AA",  "9A"};
  for (int i = 0; i < 3000; ++i) prefixes.push_back(pool[rng() % std::size(pool)]);
  WritePrefixFile(prefixes);

  OpenPrefixFile();
  records_ = PrefixRecordCount();
  OpenSearchFile();
  ClearSearchFile();
  for (int32_t r = 1; r <= records_; ++r) AddToSearchFile(ReadPrefixRecord(r).Prefix, r);
  CloseBoth();
  const std::string byAdding = ReadFile("meridan.pri");
  ASSERT_EQ(byAdding.size(), (677u + 3000u) * 14);

  Rebuild();
  EXPECT_EQ(SearchNodeCount(), 677 + 3000);
  CloseBoth();
  EXPECT_TRUE(ReadFile("meridan.pri") == byAdding) << "the rebuilt index differs";
}

TEST_F(SearchFile, LargeRebuildHasEveryEntryWhereItsChainPutIt) {
  // More records than the rebuild holds back at a time, and one bucket
  // (ZQ) whose only two records lie further apart than that.
  std::mt19937 rng(11);
  std::vector<std::string> prefixes = {"ZQ"};
  for (int i = 0; i < 70000; ++i) {
    std::string p(1, char('A' + rng() % 26));
    if (rng() % 3) p += char('A' + rng() % 26);
    else p += char('0' + rng() % 10);
    if (p == "ZQ") p = "ZR";
    prefixes.push_back(p);
  }
  prefixes.push_back("ZQ9");
  const int32_t count = int32_t(prefixes.size());
  WritePrefixFile(prefixes);
  Rebuild();
  EXPECT_EQ(Find("ZQ9XY"), (std::vector<int32_t>{1, count}));
  CloseBoth();
  // The file as the chains must make it, worked out in memory.
  std::string expected;
  for (int i = 0; i < 677; ++i) expected += EmptyNode();
  std::vector<int32_t> end(678);
  for (int b = 1; b <= 677; ++b) end[size_t(b)] = b;
  for (int32_t r = 1; r <= count; ++r) {
    const int32_t b = BucketOf(prefixes[size_t(r - 1)]);
    const int32_t m = 677 + r;
    expected.replace(size_t(end[size_t(b)] - 1) * 14, 14, EntryNode(prefixes[size_t(r - 1)], m, r));
    expected += EmptyNode();
    end[size_t(b)] = m;
  }
  EXPECT_TRUE(ReadFile("meridan.pri") == expected) << "the rebuilt index differs";
}

TEST_F(SearchFile, FindPrefixListsTheEntriesThatBeginOneWithTheOther) {
  //                 1     2      3     4    5     6    7     8      9     10    11
  WritePrefixFile({"PA", "PA3", "PB", "P", "K", "KA", "KB1", "KH6", "PA0", "3A", "     ", "K", "W", "KZ"});
  //                 12   13    14
  Rebuild();
  const struct {
    const char* search;
    std::vector<int32_t> found;
  } cases[] = {
      // Only bucket PA; P lies in the other bucket.
      {"PA3XYZ", {1, 2}},
      {"PA", {1, 2, 9}},
      {"PA0  ", {1, 9}},
      // One letter: the other bucket, then KA..KZ in bucket order.
      {"K", {5, 11, 12, 6, 7, 8, 14}},
      // The blank entry matches whatever walks the other bucket.
      {"3A", {10, 11}},
      {"P", {4, 11, 1, 2, 9, 3}},
      // An empty search walks the other bucket: every non-blank entry.
      {"", {4, 5, 10, 12, 13}},
      {"   ", {4, 5, 10, 12, 13}},
      {"pa", {11}},
      {"X", {11}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.search), c.found) << '"' << c.search << '"';
  CloseBoth();
}

std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The buckets a lookup for q visits, in order, each with the text its
// entries are matched against: the bucket of q, and for a single letter
// the buckets of that letter and every second letter A to Z as well.
// visit returns false to end the lookup there.
void ForEachSearchedBucket(std::string q, const std::function<bool(int32_t, const std::string&)>& visit) {
  q = TrimmedRight(q);
  if (q.empty()) q = "  ";
  else if (q.size() == 1) q += ' ';
  int scan = 0;
  for (;;) {
    const int32_t b = BucketOf(q);
    q = TrimmedRight(q);
    if (q.size() == 1 && q[0] >= 'A' && q[0] <= 'Z') scan = 64;
    if (!visit(b, q)) return;
    if (scan == 0 || ++scan == 91) return;
    if (q.size() == 1) q += char(scan);
    else q[1] = char(scan);
  }
}

// What a lookup must give on a sound index: the buckets in the order the
// search visits them, each listing its records in file order.
std::vector<int32_t> Reference(const std::vector<std::string>& prefixes, const std::string& search) {
  auto begins = [](const std::string& x, const std::string& y) {
    return !x.empty() && (y.empty() || x.compare(0, y.size(), y) == 0);
  };
  std::vector<int32_t> out;
  ForEachSearchedBucket(search, [&](int32_t b, const std::string& q) {
    for (size_t r = 0; r < prefixes.size(); ++r) {
      std::string p = prefixes[r].substr(0, 5);
      if (BucketOf(p) != b) continue;
      p = TrimmedRight(p);
      if ((begins(q, p) || begins(p, q)) && out.size() < 500) out.push_back(int32_t(r + 1));
    }
    return true;
  });
  return out;
}

TEST_F(SearchFile, LookupsAgreeWithAPlainReadingOfThePrefixFile) {
  // Long chains (the other bucket above all), lower case, digits, blanks.
  std::mt19937 rng(3);
  const std::string alphabet = "KKKWWNNPA0123456789Zzk /";
  for (bool withBlank : {false, true}) {
    std::vector<std::string> prefixes;
    for (int i = 0; i < 4000; ++i) {
      std::string p;
      const size_t n = 1 + rng() % 5;
      for (size_t k = 0; k < n; ++k) p += alphabet[rng() % (alphabet.size() - 2)];
      prefixes.push_back(p);
    }
    if (withBlank) prefixes[1234] = "";
    WritePrefixFile(prefixes);
    Rebuild();
    for (const char* q : {"K", "K1ABC", "KA9XY", "W", "3A", "0", "", "k", "PA3XYZ", "P", "Z", "zz", "N5"}) {
      ASSERT_EQ(Find(q), Reference(prefixes, q)) << '"' << q << "\" blank " << withBlank;
    }
    // An append is seen by the next lookup.
    AddToSearchFile("K1", 4000);
    std::vector<int32_t> found = Find("K1ABC");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), 4000);
    CloseBoth();
  }
}

TEST_F(SearchFile, FindPrefixStopsAtFiveHundredMatches) {
  std::vector<std::string> prefixes(620, "DL");
  prefixes[0] = "D";  // in the other bucket, found first by the letter scan
  WritePrefixFile(prefixes);
  Rebuild();
  const std::vector<int32_t> found = Find("D");
  ASSERT_EQ(found.size(), 500u);
  EXPECT_EQ(found.front(), 1);
  EXPECT_EQ(found.back(), 500);
  EXPECT_EQ(Find("DL1ABC").size(), 500u);
  CloseBoth();
}

TEST_F(SearchFile, DamagedFilesEndTheWalkWithWhatWasFound) {
  WritePrefixFile({"PA", "PA0", "PA3", "K"});
  Rebuild();
  CloseBoth();
  const std::string good = ReadFile("meridan.pri");
  // Chain PA: 391 -> 678 (PA) -> 679 (PA0) -> 680 (PA3) -> 682; K: 677 -> 681.
  ASSERT_EQ(NodeAt(good, 678), EntryNode("PA0", 679, 2));

  auto damaged = [&](int node, const std::string& bytes) {
    std::string f = good;
    f.replace(size_t(node - 1) * 14, 14, bytes);
    return f;
  };
  const struct {
    const char* what;
    std::string file;
    std::vector<int32_t> found;
  } cases[] = {
      {"next past the end", damaged(678, EntryNode("PA0", 100000, 2)), {1, 2}},
      {"next negative", damaged(678, EntryNode("PA0", -5, 2)), {1, 2}},
      {"short file", good.substr(0, 14 * 500), {1}},
      {"partial node", good.substr(0, 14 * 679 + 5), {1, 2, 3}},
      {"heads only in part", good.substr(0, 14 * 300), {}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    WriteFile("meridan.pri", c.file);
    OpenPrefixFile();
    records_ = PrefixRecordCount();
    OpenSearchFile();
    EXPECT_EQ(Find("PA"), c.found) << c.what;
    // Adding to the damaged chain ends too; the new entry comes last and
    // nothing found before is lost.
    AddToSearchFile("PA3X", 4);
    std::vector<int32_t> expected = c.found;
    expected.push_back(4);
    EXPECT_EQ(Find("PA"), expected) << c.what;
    CloseBoth();
  }
}

// A damaged file whose chains lead back into themselves or into each other
// cannot hold a lookup up: no node is read twice in one lookup, and each
// chain gives the entries it reaches before it comes round again. (All the
// heads pointing at themselves once took a lookup 15 s.)
TEST_F(SearchFile, ChainsLeadingBackEndTheWalkAndNoNodeIsReadTwice) {
  WritePrefixFile({"PA", "PA0", "PA3", "K"});
  Rebuild();
  CloseBoth();
  // Chain PA: 391 (PA) -> 678 (PA0) -> 679 (PA3) -> 680; K: 677 -> 681.
  const std::string good = ReadFile("meridan.pri");
  ASSERT_EQ(NodeAt(good, 679), EntryNode("PA3", 680, 3));
  auto with = [&](std::initializer_list<std::pair<int, std::string>> nodes, int emptyNodesAfter = 0) {
    std::string f = good;
    for (const auto& [n, bytes] : nodes) f.replace(size_t(n - 1) * 14, 14, bytes);
    for (int i = 0; i < emptyNodesAfter; ++i) f += EmptyNode();
    return f;
  };
  std::string selfHeads = good;
  for (int b = 1; b <= 676; ++b)
    if (b != 391) selfHeads.replace(size_t(b - 1) * 14, 14, EntryNode("ZZZZZ", b, 4));
  for (int i = 0; i < 3000; ++i) selfHeads += EmptyNode();
  const struct {
    const char* what;
    std::string file;
    std::vector<std::pair<std::string, std::vector<int32_t>>> finds;
  } cases[] = {
      {"back to the head",
       with({{679, EntryNode("PA3", 391, 3)}}),
       {{"PA", {1, 2, 3}}, {"PA3XYZ", {1, 3}}, {"K", {4}}}},
      {"onto itself", with({{678, EntryNode("PA0", 678, 2)}}), {{"PA", {1, 2}}, {"K", {4}}}},
      {"a head onto itself", with({{391, EntryNode("PA", 391, 1)}}, 3000), {{"PA", {1}}, {"P", {1}}}},
      {"into another chain", with({{679, EntryNode("PA3", 677, 3)}}), {{"PA", {1, 2, 3}}}},
      {"every head onto itself", selfHeads, {{"PA", {1, 2, 3}}, {"K", {4}}, {"Z", {4}}, {"ZA", {}}, {"ZZ", {4}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("meridan.pri", c.file);
    OpenPrefixFile();
    records_ = PrefixRecordCount();
    OpenSearchFile();
    // One read more than the file has nodes fails, and would be reported.
    int reports = 0;
    CountReports(reports);
    dos::InjectFault(dos::Op::Read, EIO, int(c.file.size() / 14), 1, "meridan.pri");
    for (const auto& [q, found] : c.finds) EXPECT_EQ(Find(q), found) << q;
    EXPECT_EQ(reports, 0);
    platform::DisarmErrorHandler();
    dos::ClearFaults();
    // Adding cuts the chain where it comes round and keeps every entry.
    AddToSearchFile("PA9", 4);
    std::vector<int32_t> pa = c.finds.front().second;
    pa.push_back(4);
    EXPECT_EQ(Find("PA"), pa);
    CloseBoth();
  }
}

// A lookup reads the chains it walks and nothing else, the first lookup
// after opening too: a call sign its own bucket, a one-letter search the
// other bucket and the 26 of its letter. Each search runs on a freshly
// opened file, with a read fault set one read past what its walk needs.
TEST_F(SearchFile, ALookupReadsOnlyTheChainsItWalks) {
  std::vector<std::string> prefixes;
  std::mt19937 rng(5);
  const char* pool[] = {"PA", "PA0", "DL", "K", "K1", "KA", "KH6", "3A", "W", "VK2", "ZS"};
  for (int i = 0; i < 5000; ++i) prefixes.push_back(pool[rng() % std::size(pool)]);
  WritePrefixFile(prefixes);
  Rebuild();
  CloseBoth();
  // Nodes a walk of each bucket reads: its entries and its end node.
  std::vector<int> reads(678, 1);
  for (const std::string& p : prefixes) ++reads[size_t(BucketOf(p))];
  int kScan = reads[677];
  for (int b = BucketOf("KA"); b <= BucketOf("KZ"); ++b) kScan += reads[size_t(b)];
  const struct {
    const char* search;
    int reads;
  } cases[] = {
      {"PA3XYZ", reads[size_t(BucketOf("PA"))]},
      {"DL1ABC", reads[size_t(BucketOf("DL"))]},
      {"3A2MD", reads[677]},
      {"", reads[677]},
      {"K", kScan},
      {"ZZ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    OpenPrefixFile();
    records_ = PrefixRecordCount();
    OpenSearchFile();
    int reports = 0;
    CountReports(reports);
    dos::InjectFault(dos::Op::Read, EIO, c.reads, 1, "meridan.pri");
    EXPECT_EQ(Find(c.search), Reference(prefixes, c.search));
    // The chains stay in memory: the same lookup again reads nothing.
    EXPECT_EQ(Find(c.search), Reference(prefixes, c.search));
    EXPECT_EQ(reports, 0);
    platform::DisarmErrorHandler();
    dos::ClearFaults();
    CloseBoth();
  }
}

// A lookup that ends at its 500th match reads the chain no further than
// about that far; a later lookup on the same bucket walks on from there,
// also when the rest of the chain comes round to a node the first lookup
// read.
TEST_F(SearchFile, ALookupEndingAtTheCapLeavesTheRestOfTheChainUnread) {
  std::vector<std::string> prefixes(3000, "DL1");
  prefixes.push_back("DL2");  // record 3001, the end of chain DL
  WritePrefixFile(prefixes);
  Rebuild();
  CloseBoth();
  const std::string good = ReadFile("meridan.pri");
  // Chain DL: head 90 (record 1), then node 677 + r holds record r + 1.
  ASSERT_EQ(NodeAt(good, 677 + 3000), EntryNode("DL2", 677 + 3001, 3001));
  std::string comesRound = good;
  comesRound.replace(size_t(677 + 2999) * 14, 14, EntryNode("DL1", 677 + 10, 3000));  // back to record 11
  for (const std::string& file : {good, comesRound}) {
    const bool damaged = file != good;
    SCOPED_TRACE(damaged ? "comes round" : "sound");
    WriteFile("meridan.pri", file);
    OpenPrefixFile();
    records_ = PrefixRecordCount();
    OpenSearchFile();
    int reports = 0;
    CountReports(reports);
    dos::InjectFault(dos::Op::Read, EIO, 1000, 1, "meridan.pri");
    std::vector<int32_t> first500(500);
    for (int32_t r = 1; r <= 500; ++r) first500[size_t(r - 1)] = r;
    EXPECT_EQ(Find("DL1ABC"), first500);
    EXPECT_EQ(reports, 0) << "the whole chain was read";
    platform::DisarmErrorHandler();
    dos::ClearFaults();
    EXPECT_EQ(Find("DL2ABC"), damaged ? std::vector<int32_t>{} : std::vector<int32_t>{3001});
    EXPECT_EQ(Find("DL1"), first500);
    CloseBoth();
    // The same on a freshly opened file, the whole chain in one lookup.
    OpenPrefixFile();
    records_ = PrefixRecordCount();
    OpenSearchFile();
    EXPECT_EQ(Find("DL2ABC"), damaged ? std::vector<int32_t>{} : std::vector<int32_t>{3001});
    CloseBoth();
  }
}

// The rest of a chain that a capped lookup left unread comes round to a
// node that lookup read: a later lookup walking on ends the chain there,
// so no entry is listed twice.
TEST_F(SearchFile, AChainWalkedOnLaterEndsWhereItComesRound) {
  std::vector<std::string> prefixes(300, "DL1");
  prefixes.resize(550, "DL5");
  WritePrefixFile(prefixes);
  Rebuild();
  CloseBoth();
  std::string f = ReadFile("meridan.pri");
  // Node 677 + r holds record r + 1; record 550's node leads back to record 10's.
  ASSERT_EQ(NodeAt(f, 677 + 549), EntryNode("DL5", 677 + 550, 550));
  f.replace(size_t(677 + 548) * 14, 14, EntryNode("DL5", 677 + 9, 550));
  WriteFile("meridan.pri", f);
  OpenPrefixFile();
  records_ = PrefixRecordCount();
  OpenSearchFile();
  std::vector<int32_t> dl1, dl;
  for (int32_t r = 1; r <= 300; ++r) dl1.push_back(r);
  for (int32_t r = 1; r <= 500; ++r) dl.push_back(r);
  EXPECT_EQ(Find("DL"), dl);  // ends at its 500th match, part of the chain unread
  EXPECT_EQ(Find("DL1"), dl1);
  CloseBoth();
}

// Damaged chains that lead into each other, read bucket by bucket as the
// lookups need them: each bucket gives what a walk from its own head
// reaches, whichever lookups came before, and a lookup that walks both
// reads none of their nodes twice.
TEST_F(SearchFile, ChainsLeadingIntoEachOtherGiveTheSameWhateverCameBefore) {
  WritePrefixFile({"KA", "KA1", "KB", "KB1"});
  Rebuild();
  CloseBoth();
  // KA: 261 (KA) -> 678 (KA1) -> 679; KB: 262 (KB) -> 680 (KB1) -> 681.
  const std::string good = ReadFile("meridan.pri");
  ASSERT_EQ(NodeAt(good, 678), EntryNode("KA1", 679, 2));
  ASSERT_EQ(NodeAt(good, 680), EntryNode("KB1", 681, 4));
  auto with = [&](std::initializer_list<std::pair<int, std::string>> nodes) {
    std::string f = good;
    for (const auto& [n, bytes] : nodes) f.replace(size_t(n - 1) * 14, 14, bytes);
    return f;
  };
  const struct {
    const char* what;
    std::string file;
    int kReads;  // distinct nodes a walk of K reads: 677, KA, KB and 24 more heads
    std::vector<std::pair<std::string, std::vector<int32_t>>> finds;
  } cases[] = {
      // KA1 leads into KB's second node: KA is KA, KA1, KB1.
      {"into the middle of another chain",
       with({{678, EntryNode("KA1", 680, 2)}}),
       30,
       {{"KA", {1, 2}}, {"KB", {3, 4}}, {"K", {1, 2, 3, 4}}, {"K1ABC", {}}}},
      // ... and KB1 back to KA's head: KA comes round at 261, KB takes in
      // KB1, KA, KA1 and ends where it comes round at 680.
      {"round through both",
       with({{678, EntryNode("KA1", 680, 2)}, {680, EntryNode("KB1", 261, 4)}}),
       29,
       {{"KA", {1, 2}}, {"KB", {3, 4}}, {"K", {1, 2, 3, 4}}}},
      // A head leads into another bucket's chain: KB holds KB, KA, KA1.
      {"a head into another chain",
       with({{262, EntryNode("KB", 261, 3)}}),
       29,
       {{"KB", {3}}, {"KA", {1, 2}}, {"K", {1, 2, 3}}}},
      // The node both chains reach holds KAB: KA finds it, KB reaches it
      // too but does not match it.
      {"an entry reached from two buckets",
       with({{678, EntryNode("KA1", 680, 2)}, {680, EntryNode("KAB", 681, 4)}}),
       30,
       {{"KA", {1, 2, 4}}, {"KB", {3}}, {"K", {1, 2, 4, 3}}}},
  };
  // Each file as it is, and with unreached empty nodes after it that make
  // it large enough for a lookup to keep the nodes it read by number.
  for (const auto& c : cases)
    for (int padding : {0, 12000}) {
      SCOPED_TRACE(std::string(c.what) + (padding ? ", padded" : ""));
      std::string file = c.file;
      for (int i = 0; i < padding; ++i) file += EmptyNode();
      WriteFile("meridan.pri", file);
      const int nodes = int(file.size() / 14);
      // Each search first after opening, and then all of them in turn, in
      // this order and backwards.
      std::vector<std::vector<int32_t>> first;
      for (const auto& [q, found] : c.finds) {
        OpenPrefixFile();
        records_ = PrefixRecordCount();
        OpenSearchFile();
        int reports = 0;
        CountReports(reports);
        dos::InjectFault(dos::Op::Read, EIO, q == "K" ? c.kReads : nodes, 1, "meridan.pri");
        EXPECT_EQ(Find(q), found) << q;
        EXPECT_EQ(reports, 0) << q;
        platform::DisarmErrorHandler();
        dos::ClearFaults();
        CloseBoth();
      }
      for (bool backwards : {false, true}) {
        OpenPrefixFile();
        records_ = PrefixRecordCount();
        OpenSearchFile();
        for (size_t i = 0; i < c.finds.size(); ++i) {
          const auto& [q, found] = c.finds[backwards ? c.finds.size() - 1 - i : i];
          EXPECT_EQ(Find(q), found) << q << (backwards ? " backwards" : "");
        }
        CloseBoth();
      }
    }
}

// Randomly damaged files (next fields anywhere, in the file and outside
// it, chains coming round and running into each other), searched in random
// order: every lookup gives what walking each of its buckets from the head
// gives, that walk ending at the end node, outside the file or where it
// comes round; and no lookup reads more nodes than the file has.
TEST_F(SearchFile, DamagedFilesGiveWhatAWalkFromEachHeadGives) {
  const char* pool[] = {"K", "KA", "KA1", "KB", "KZ9", "", "PA", "PA3", "P", "3A", "Z"};
  const char* searches[] = {"K", "KA1XY", "KB", "PA3XYZ", "P", "", "3A2MD", "Z", "KZ", "PA"};
  std::vector<std::string> records(40, "XX");
  WritePrefixFile(records);
  std::mt19937 rng(77);
  for (int round = 0; round < 60; ++round) {
    // One file in four is large enough that a lookup keeps the nodes it
    // has read by number before it needs a bit for each node of the file.
    const int32_t count = round % 4 == 3 ? 9000 + int32_t(rng() % 4000) : 677 + int32_t(rng() % 400);
    std::vector<std::string> nodes;
    for (int32_t i = 1; i <= count; ++i) {
      const uint32_t kind = rng() % 10;
      int32_t next;
      if (kind < 2) next = 0;
      else if (kind < 6) next = std::max<int32_t>(678, i + 1 + int32_t(rng() % 5));  // climbing
      else if (kind < 9) next = int32_t(rng() % uint32_t(count + 10)) - 5;           // anywhere
      else next = i;                                                                 // onto itself
      nodes.push_back(rng() % 8 == 0 ? EmptyNode()
                                     : EntryNode(pool[rng() % std::size(pool)], next, int32_t(rng() % 44)));
    }
    std::string file;
    for (const std::string& n : nodes) file += n;
    WriteFile("meridan.pri", file);
    auto walk = [&](int32_t b) {
      std::vector<SearchNode> chain;
      std::vector<bool> seen(size_t(count) + 1, false);
      for (int32_t node = b; node >= 1 && node <= count && !seen[size_t(node)];) {
        seen[size_t(node)] = true;
        const SearchNode n = DecodeNode(nodes[size_t(node - 1)].data());
        if (n.Next == 0) break;
        chain.push_back(n);
        node = n.Next;
      }
      return chain;
    };
    auto expected = [&](const std::string& search) {
      std::vector<int32_t> out;
      ForEachSearchedBucket(search, [&](int32_t b, const std::string& q) {
        for (const SearchNode& n : walk(b)) {
          const std::string p = TrimmedRight(n.Prefix);
          const size_t k = std::min(p.size(), q.size());
          if (p.size() + q.size() == 0 || p.compare(0, k, q, 0, k) != 0) continue;
          if (n.Record < 1 || n.Record > 40) continue;
          if (out.size() == 500) return false;
          out.push_back(n.Record);
        }
        return true;
      });
      return out;
    };
    OpenPrefixFile();
    records_ = PrefixRecordCount();
    OpenSearchFile();
    int reports = 0;
    CountReports(reports);
    for (int k = 0; k < 12; ++k) {
      const char* q = searches[rng() % std::size(searches)];
      dos::ClearFaults();
      dos::InjectFault(dos::Op::Read, EIO, count, 1, "meridan.pri");
      ASSERT_EQ(Find(q), expected(q)) << "round " << round << " \"" << q << '"';
    }
    EXPECT_EQ(reports, 0) << "round " << round;
    platform::DisarmErrorHandler();
    dos::ClearFaults();
    CloseBoth();
  }
}

// A dense chain (the other bucket of a large file) is read many nodes at
// a time: it gives what a walk node by node gives, across those reads, up
// to a last node the file holds only part of, and where it comes round.
TEST_F(SearchFile, ADenseChainReadManyNodesAtATimeGivesWhatTheWalkGives) {
  std::vector<std::string> prefixes(10000, "3C");
  prefixes[4499] = prefixes[8999] = "3A4";
  prefixes[9999] = "3B9";
  WritePrefixFile(prefixes);
  Rebuild();
  CloseBoth();
  // Node 677 + r holds record r + 1; node 10677 is the chain's end node.
  const std::string good = ReadFile("meridan.pri");
  ASSERT_EQ(NodeAt(good, 677 + 9999), EntryNode("3B9", 677 + 10000, 10000));
  std::string comesRound = good;
  comesRound.replace(size_t(677 + 4999) * 14, 14, EntryNode("3C", 700, 5001));
  const struct {
    const char* what;
    std::string file;
    std::vector<int32_t> a4, b9;
  } cases[] = {
      {"sound", good, {4500, 9000}, {10000}},
      {"end node cut short", good.substr(0, good.size() - 5), {4500, 9000}, {10000}},
      {"comes round", comesRound, {4500}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("meridan.pri", c.file);
    for (bool b9First : {false, true}) {
      OpenPrefixFile();
      records_ = PrefixRecordCount();
      OpenSearchFile();
      int reports = 0;
      CountReports(reports);
      if (b9First) {
        EXPECT_EQ(Find("3B9XY"), c.b9);
      }
      EXPECT_EQ(Find("3A4"), c.a4);
      EXPECT_EQ(Find("3B9XY"), c.b9);
      EXPECT_EQ(reports, 0);
      platform::DisarmErrorHandler();
      CloseBoth();
    }
  }
}

TEST_F(SearchFile, EntriesNamingNoPrefixRecordAreNotFindings) {
  WritePrefixFile({"PA", "PA0"});
  Rebuild();
  CloseBoth();
  std::string f = ReadFile("meridan.pri");
  f.replace(677 * 14, 14, EntryNode("PA", 679, 0));   // node 678: record 0
  f.replace(390 * 14, 14, EntryNode("PA", 678, 77));  // head: beyond the file
  WriteFile("meridan.pri", f);
  OpenPrefixFile();
  records_ = PrefixRecordCount();
  OpenSearchFile();
  EXPECT_EQ(Find("PA0"), std::vector<int32_t>{});
  CloseBoth();
}

TEST_F(SearchFile, ClearTellsEachHeadItWritesAndEndsAfterTheLast) {
  OpenSearchFile();
  int reports = 0;
  size_t toldBeforeTheFault = 0;
  RecordedProgress clearing;
  dos::InjectFault(dos::Op::Write, EIO, 338, 1, "meridan.pri");  // while writing head 339
  platform::ArmErrorHandler([&](int, int) {
    toldBeforeTheFault = clearing.told.size();
    ++reports;
    return true;
  });
  ClearSearchFile(&clearing);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(toldBeforeTheFault, 1u + 338u);  // "begin 677" and heads 1..338
  EXPECT_EQ(clearing.told, EveryStep(677));
  CloseSearchFile();
  EXPECT_EQ(std::filesystem::file_size("meridan.pri"), 9478u);
}

TEST_F(SearchFile, FillsTellOnlyTheirStepsAndHandBackTheLastRecordRead) {
  WritePrefixFile({"PA", "DL", "K"});
  OpenPrefixFile();
  OpenSearchFile();
  EmptySearchFile();
  ClearSearchFile();
  RecordedProgress filling;
  PrefixRecord last;
  FillSearchFile(3, &filling, &last);
  EXPECT_EQ(filling.told, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(last.Prefix, "K    ");
  CloseBoth();
  const std::string filled = ReadFile("meridan.pri");

  OpenPrefixFile();
  OpenSearchFile();
  EmptySearchFile();
  ClearSearchFile();
  RecordedProgress from;
  FillSearchFileFrom({{'P', 'A', ' ', ' ', ' '}, {'D', 'L', ' ', ' ', ' '}, {'K', ' ', ' ', ' ', ' '}}, &from);
  EXPECT_EQ(from.told, filling.told);
  CloseBoth();
  EXPECT_EQ(ReadFile("meridan.pri"), filled);
}

}  // namespace
