// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/country_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fixture.h"

using namespace tools;

namespace {

// Checks how country file text becomes flat prefix records, and how those records are extended for
// a search by prefix. The two parsers take the text, a file name for their messages and an
// ImportSummary that they fill with counts; they return records with zones and a locator already
// worked out. AddSearchRecords then appends to such a list in place. Most input is short text or a
// fixture, and the last test reads an installed country file if there is one.
std::string Fixture(const std::string& name) { return testsupport::FixtureText("tools/" + name); }

// Scans from the front and returns the first match. The pointer leads into v, so it is good only
// while v lives and is not resized.
const CountryPrefix* Find(const std::vector<CountryPrefix>& v, const std::string& prefix) {
  for (const auto& r : v)
    if (r.Prefix == prefix) return &r;
  return nullptr;
}

TEST(Locator, KnownPositionsEastPositive) {
  // Longitude is counted from 180 west and latitude from the south pole. For 5.47 east, 185.47 /
  // 20 gives 9 (J), the remaining 5.47 / 2 gives 2, and 1.47 * 12 = 17.6 gives 17 (R). Steps are
  // cut off, not rounded: 5.99999 gives 23.99 and must stay X. At 180 east the first step would be
  // 18, one past R, so the edge is held at the last square.
  const struct {
    double lat, lon;
    const char* loc;
  } cases[] = {
      {52.28, 5.47, "JO22RG"},     // the Netherlands
      {37.60, -91.87, "EM47BO"},   // USA
      {36.40, 138.38, "PM96EJ"},   // Japan
      {-23.70, 132.33, "PG66DH"},  // Australia
      {0.0, 0.0, "JJ00AA"},       {-90.0, -180.0, "AA00AA"},
      {90.0, 180.0, "RR99XX"},  // the far edges stay inside the grid
      {52.0, 5.99999, "JO22XA"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocatorOf(c.lat, c.lon), c.loc) << c.lat << " " << c.lon;
}

TEST(CtyDat, OneRecordPerPrefixWithZonesLocatorAndOverrides) {
  ImportSummary s;
  const auto v = ParseCtyDat(Fixture("cty_small.dat"), "cty_small.dat", s);
  EXPECT_EQ(s.entities, 5);
  // Exact calls are counted but make no record. AB1CDEF, with seven characters, is over the length
  // a prefix may have and is counted apart, with the call kept as an example.
  EXPECT_EQ(s.exactCalls, 3);
  EXPECT_EQ(s.tooLong, 1);
  EXPECT_EQ(s.tooLongExamples, std::vector<std::string>{"AB1CDEF"});
  // Stops the test on a wrong size, since front() and back() need a list that is not empty.
  ASSERT_EQ(v.size(), 21u);
  EXPECT_EQ(v.front().Prefix, "PA");
  EXPECT_EQ(v.back().Prefix, "HL");

  // Country is cut to 20 characters, the CQ zone carries the continent and two digits, and the ITU
  // zone has no leading zero. An override replaces just what it names: KL7 has its own zones but
  // keeps the position of K, while VK9X has its own position and keeps the zones of VK.
  const struct {
    const char* prefix;
    const char* country;
    const char* cq;
    const char* itu;
    const char* loc;
  } cases[] = {
      {"PA", "Netherlands", "EU-14", "27", "JO22RG"},
      {"PI", "Netherlands", "EU-14", "27", "JO22RG"},
      {"K", "United States of Ame", "NA-05", "8", "EM47BO"},
      // Overrides of one prefix: zones, position (west positive) and continent.
      {"KH6", "United States of Ame", "OC-31", "61", "BL11GC"},
      {"KL7", "United States of Ame", "NA-01", "1", "EM47BO"},
      {"7J", "Japan", "AS-27", "90", "PM96EJ"},
      {"VK", "Australia", "OC-30", "59", "PG66DH"},
      {"VK9X", "Australia", "OC-30", "59", "OH29UM"},
      {"HL", "Republic of Korea an", "AS-25", "44", "PM37MM"},
  };
  for (const auto& c : cases) {
    const CountryPrefix* r = Find(v, c.prefix);
    ASSERT_NE(r, nullptr) << c.prefix;
    EXPECT_EQ(r->Country, c.country) << c.prefix;
    EXPECT_EQ(r->CqZone, c.cq) << c.prefix;
    EXPECT_EQ(r->ItuZone, c.itu) << c.prefix;
    EXPECT_EQ(r->Locator, c.loc) << c.prefix;
  }
  EXPECT_EQ(Find(v, "PA0ABC"), nullptr);
  EXPECT_EQ(Find(v, "=K1ABC"), nullptr);
}

TEST(CtyDat, BadFilesAreNamedWithTheirLine) {
  // The two list endings differ: a line without ',' or ';' is wrong in itself, while "PA," is a
  // valid line that promises another one, so the fault shows only when the text ends.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "no entities found"},
      {"<html>not a country file</html>\n", "fewer than 8 fields"},
      {"X:  14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA,PB\n", "does not end with ',' or ';'"},
      {"X:  14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA,\n", "missing ';'"},
      {"X:  1x: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA;\n", "bad CQ zone"},
      {"X:  14: 27: XX: 52.28: -5.47: -1.0: PA:\n    PA;\n", "bad continent"},
      {"X:  14: 27: EU: 99.00: -5.47: -1.0: PA:\n    PA;\n", "bad latitude"},
      {"X:  14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA(14;\n", "unclosed override"},
      {"X:  14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA[x];\n", "bad override"},
      {"    PA;\n", "without an entity line"},
  };
  for (const auto& c : cases) {
    ImportSummary s;
    try {
      ParseCtyDat(c.text, "bad.dat", s);
      // Reached only when the parser did not throw.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const CountryFileError& e) {
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
      EXPECT_EQ(e.message.rfind("bad.dat:", 0), 0u) << e.message;
    }
  }
}

TEST(CtyCsv, SameRecordsAsTheDatForm) {
  // The list is the last of ten fields, with blanks between its items. Two items of the first line
  // and two of the second become records, so index 1 is PB and index 3 is KH6, whose {OC} and (31)
  // make OC-31.
  const std::string csv =
      "PA,Netherlands,263,EU,14,27,52.28,-5.47,-1.0,PA PB =PA0ABC;\n"
      "K,United States of America,291,NA,05,08,37.60,91.87,5.0,K KH6(31)[61]<21.12/157.48>{OC};\n";
  ImportSummary s;
  const auto v = ParseCtyCsv(csv, "cty.csv", s);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(s.exactCalls, 1);
  EXPECT_EQ(v[1].Prefix, "PB");
  EXPECT_EQ(v[1].Locator, "JO22RG");
  EXPECT_EQ(v[3].CqZone, "OC-31");
  EXPECT_EQ(v[3].Locator, "BL11GC");
}

TEST(SearchRecords, OneLetterPrefixesGetTheRecordsTheirCallsWalk) {
  // ITU zone and locator are the same throughout, as the checks below look at prefix and country.
  auto rec = [](const char* prefix, const char* country, const char* cq) {
    return CountryPrefix{prefix, country, cq, "8", "EM47BO"};
  };
  std::vector<CountryPrefix> records = {rec("K", "United States", "NA-05"), rec("KH6", "Hawaii", "OC-31"),
                                        rec("KH0U", "Mariana", "OC-27"),    rec("KC", "Own KC", "NA-04"),
                                        rec("I", "Italy", "EU-15"),         rec("IT9", "Sicily", "EU-15"),
                                        rec("PA", "Netherlands", "EU-14"),  rec("3", "Digit", "EU-01")};
  // Taken before the call, because it marks where the added records begin.
  const size_t listed = records.size();
  const int32_t added = AddSearchRecords(records);
  ASSERT_EQ(size_t(added), records.size() - listed);
  // The list's own records stay first and as they were.
  EXPECT_EQ(records[1].Prefix, "KH6");
  // A bucket that holds a longer prefix gets records one level further down instead of one for
  // itself. KH holds KH6, so KH is not added but KH7 and KHA are, with the country of K; KH0 holds
  // KH0U, so the filling goes on with KH00 and KH0A.
  const struct {
    const char* prefix;
    const char* country;  // "" where no record may be added
  } cases[] = {
      {"KA", "United States"},
      {"KZ", "United States"},
      {"IA", "Italy"},
      {"IZ", "Italy"},
      {"KH7", "United States"},
      {"KHA", "United States"},  // bucket KH holds KH6
      {"KH00", "United States"},
      {"KH0A", "United States"},  // KH0 holds KH0U
      {"ITA", "Italy"},
      {"IT0", "Italy"},
      {"KC", ""},  // listed itself
      {"KH", ""},
      {"KH6", ""},
      {"KH0", ""},
      {"KH0U", ""},
      {"IT", ""},
      {"IT9", ""},
      {"PB", ""},  // no one-letter prefix P
      {"3A", ""},  // the search's two-letter buckets are letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    size_t count = 0;
    const CountryPrefix* found = nullptr;
    // Starts behind the listed records, so that KC from the list is not taken for an added one.
    // The count also catches a prefix added twice.
    for (size_t i = listed; i < records.size(); ++i)
      if (records[i].Prefix == c.prefix) ++count, found = &records[i];
    EXPECT_EQ(count, *c.country ? 1u : 0u);
    if (found) {
      EXPECT_EQ(found->Country, c.country);
    }
  }
  // KA-KZ but KC and KH; KH0-KHZ but KH0 and KH6; KH00-KH0Z but KH0U;
  // IA-IZ but IT; IT0-ITZ but IT9.
  EXPECT_EQ(added, 24 + 34 + 35 + 25 + 35);
  // Added again, nothing more is needed.
  EXPECT_EQ(AddSearchRecords(records), 0);
}

TEST(RealCountryFile, KnownEntitiesLandInTheirSquares) {
  const char* path = "/usr/share/hamradio-files/cty.dat";
  // Binary mode hands the parser the line ends as they are in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << path << " is not installed (scripts/setup.sh installs it)";
  std::stringstream text;
  text << in.rdbuf();
  ImportSummary s;
  const auto v = ParseCtyDat(text.str(), path, s);
  EXPECT_GT(s.entities, 300);
  EXPECT_GT(v.size(), 5000u);
  // Four characters name a square of two degrees by one, so a small correction of a position in
  // the installed file does not break the test.
  const struct {
    const char* prefix;
    const char* square;  // first four characters of the locator
    const char* cq;
  } cases[] = {{"PA", "JO22", "EU-14"}, {"K", "EM47", "NA-05"},  {"JA", "PM96", "AS-25"}, {"VK", "PG66", "OC-30"},
               {"DL", "JO51", "EU-14"}, {"ZL", "RF70", "OC-32"}, {"LU", "FF87", "SA-13"}};
  for (const auto& c : cases) {
    const CountryPrefix* r = Find(v, c.prefix);
    ASSERT_NE(r, nullptr) << c.prefix;
    EXPECT_EQ(r->Locator.substr(0, 4), c.square) << c.prefix;
    EXPECT_EQ(r->CqZone, c.cq) << c.prefix;
  }
  // These sizes hold for the whole list: prefix and country have an upper limit, while CQ zone and
  // locator have a fixed length.
  for (const auto& r : v) {
    ASSERT_LE(r.Prefix.size(), 5u);
    ASSERT_LE(r.Country.size(), 20u);
    ASSERT_EQ(r.CqZone.size(), 5u) << r.Prefix;
    ASSERT_EQ(r.Locator.size(), 6u) << r.Prefix;
  }
}

}  // namespace
