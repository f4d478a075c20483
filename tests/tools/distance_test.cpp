// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/distance.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Calls tools::RunDistance directly and checks its exit status, its output and its error text.
// Each test goes through the Distance helper, which gives every call its own streams, so nothing
// carries over between calls. The tests cover fixed results for known locator pairs, the second
// line that --exact adds, and refusals, which must leave the output empty.
struct Result {
  int status;
  std::string out, err;
};

Result Distance(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = tools::RunDistance(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Distance, KnownPathsByTheProgramsMethod) {
  const struct {
    const char *from, *to, *line;
  } cases[] = {
      {"JO22", "JO32", "  method:   136 km, azimuth 89 degrees\n"},
      {"JO22", "IO91", "  method:   427 km, azimuth 257 degrees\n"},
      {"FN31", "JO22", "  method:   5759 km, azimuth 49 degrees\n"},
      {"JO22", "QF56", "  method:   16582 km, azimuth 66 degrees\n"},
      {"jo22", "pm95", "  method:   9288 km, azimuth 36 degrees\n"},  // typed in lower case
      {"JO22AB", "JO22AC", "  method:   4 km, azimuth 0 degrees\n"},
      {"JO22", "JO22", "  method:   0 km, azimuth 0 degrees (no heading this close or this far)\n"},
      {"JJ", "AI", "  method:   20004 km, azimuth 0 degrees (no heading this close or this far)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    const Result r = Distance({c.from, c.to});
    EXPECT_EQ(r.status, 0) << r.err;
    // The table holds only the result line, so it is searched for in the output. The newline that
    // ends each entry matters: a "no heading" note after "89 degrees" would make the first case
    // fail.
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("geodesic"), std::string::npos);
  }
  // The way back has the same length but its own starting azimuth: 291, not 49 + 180 = 229. A
  // four-character locator stands for the middle of its square: JO gives 0 E, 50 N, then 22 adds 4
  // and 2 degrees, and half a square more makes 5 E, 52.5 N.
  EXPECT_EQ(Distance({"JO22", "FN31"}).out,
            "JO22 (52.500 N, 5.000 E) to FN31 (41.500 N, 73.000 W)\n"
            "  method:   5759 km, azimuth 291 degrees\n");
}

TEST(Distance, ExactAddsTheGeodesicBetweenTheSamePoints) {
  for (const auto& args :
       {std::vector<std::string>{"--exact", "JO22", "FN31"}, std::vector<std::string>{"JO22", "FN31", "--exact"}}) {
    const Result r = Distance(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  method:   5759 km, azimuth 291 degrees\n"
                         "  geodesic: 5758.8 km, azimuth 290.9 degrees (WGS84 ellipsoid)\n"),
              std::string::npos)
        << r.out;
  }
  // A heading west of north is given from 0 to 360, as the method gives it.
  const Result west = Distance({"--exact", "JO22", "FP53"});
  // Without this check the next one would also pass when no geodesic line was printed.
  EXPECT_NE(west.out.find("  geodesic: "), std::string::npos);
  EXPECT_EQ(west.out.find("azimuth -"), std::string::npos) << west.out;
}

TEST(Distance, RefusedLocatorsAndWrongUsage) {
  // Status 1 is for a locator that is refused, such as SO22, whose S lies past R, and 2 is for
  // wrong usage.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"JO2", "JO22"},
       1,
       "mrdn-prefix: distance: from locator \"JO2\" needs 2, 4 or 6 characters, the first two letters A to R\n"},
      {{"SO22", "JO22"}, 1, "mrdn-prefix: distance: from locator \"SO22\" needs 2, 4 or 6 characters"},
      {{"JO22", "JOX2"},
       1,
       "mrdn-prefix: distance: to locator \"JOX2\": its third and fourth characters must be digits\n"},
      {{"JO22", "JO22AZ"},
       1,
       "mrdn-prefix: distance: to locator \"JO22AZ\": its fifth and sixth characters must be letters A to X\n"},
      {{"JO22XX7", "JO22"}, 1, "mrdn-prefix: distance: from locator \"JO22XX7\" needs 2, 4 or 6"},
      {{"JO22"}, 2, "mrdn-prefix: distance: give two locators, FROM and TO\n"},
      {{"JO22", "JO32", "JO42"}, 2, "mrdn-prefix: distance: give two locators, FROM and TO\n"},
      {{"--exact=yes", "JO22", "JO32"}, 2, "mrdn-prefix: distance: unknown option --exact (or it takes no value)\n"},
      {{"--far", "JO22", "JO32"}, 2, "mrdn-prefix: distance: unknown option --far\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Result r = Distance(c.args);
    EXPECT_EQ(r.status, c.status);
    // rfind from position 0 matches only at the start, so a case may give just the beginning of
    // its message.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const Result help = Distance({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: mrdn-prefix distance [--exact] FROM TO\n", 0), 0u);
  EXPECT_EQ(help.err, "");
}

}  // namespace
