// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "common/station_file.h"
#include "prefixdb/prefix_file.h"
#include "tests/support/scratch_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// The pointers are not owned, so the strings behind them must outlive the call to PrefixFile,
// which copies them into the encoded bytes.
struct Rec {
  const char *prefix, *country, *locator;
};

// A prefix file of the given records, as the editor writes them.
std::string PrefixFile(const std::vector<Rec>& records) {
  // The fields other than prefix, country and locator are the same in every record, so only those
  // three can make one test's entities differ from another's. An empty list gives an empty file.
  std::string bytes;
  for (const Rec& r : records)
    bytes += prefixdb::EncodeRecord({r.prefix, r.country, "EU-14", "27", "", "", r.locator});
  return bytes;
}

// Status is what RunMap returns. The two streams are kept apart so that a test can tell the
// summary or the page from the error text.
struct Result {
  int status;
  std::string out, err;
};

// A country file that names none of the entities below unless a test
// gives its own, and no coastlines: the page does not hang on what the
// machine has installed.
Result Map(std::vector<std::string> args) {
  // Compares only the start of each argument, so it finds both spellings, "--country-file=x" and
  // "--country-file" followed by "x". It holds args by reference and therefore also sees what has
  // been inserted before it is called.
  auto given = [&](const char* option) {
    return std::find_if(args.begin(), args.end(), [&](const std::string& a) { return a.rfind(option, 0) == 0; }) !=
           args.end();
  };
  // The default goes in front and as one "--name=value" argument. Put at the end, it would be
  // taken as the value of a trailing option, and the case that passes a lone "--from" could no
  // longer provoke its error.
  if (!given("--country-file"))
    args.insert(args.begin(), "--country-file=" + std::string(MRDN_FIXTURES) + "/tools/cty_rules.dat");
  if (!given("--coastlines")) args.insert(args.begin(), "--no-coastlines");
  std::ostringstream out, err;
  const int status = tools::RunMap(args, out, err);
  return {status, out.str(), err.str()};
}

// The corners run from top left (x0, y0) to bottom right (x1, y1), in the page's own units with y
// growing downwards.
struct Label {
  double x0, y0, x1, y1;
  std::string text;
};

// The entity labels of an SVG page: the text of the label groups, each
// with the box its monospaced characters cover.
std::vector<Label> Labels(const std::string& svg) {
  std::vector<Label> labels;
  // Tied to the exact font size and fill of the label groups, which keeps other text such as ring
  // distances out. The class [\s\S] is used because a dot does not match a line break, and the
  // lazy star ends each match at the nearest closing tag.
  const std::regex group("<g font-size=\"2.3\" fill=\"black\">\n([\\s\\S]*?)</g>");
  const std::regex text("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\">([^<]*)</text>");
  for (std::sregex_iterator g(svg.begin(), svg.end(), group), end; g != end; ++g) {
    // A named copy is needed here: the inner iterator keeps pointing into the string it searches,
    // so a temporary would be gone before the loop ends.
    const std::string body = (*g)[1];
    for (std::sregex_iterator t(body.begin(), body.end(), text); t != end; ++t) {
      const double x = std::stod((*t)[1]), y = std::stod((*t)[2]);
      const std::string s = (*t)[3];
      // The y of an SVG text is its baseline, so the box reaches up from it by 0.75 of the font
      // size and right by 0.6 of it per character. "JA" at x 100, y 50 covers 100 to 102.76 across
      // and 48.275 to 50 down.
      labels.push_back({x, y - 0.75 * 2.3, x + 0.6 * 2.3 * double(s.size()), y, s});
    }
  }
  return labels;
}

TEST(MapEntities, RecordsOfOneCountryAreOneEntityNamedByItsShortestPrefix) {
  // The records of a country are deliberately not adjacent, so grouping has to go by name and not
  // by neighbourhood. K and N are equally short, as are PA and PB; the one that comes first in the
  // file wins.
  const auto entities = tools::EntitiesOfPrefixFile(PrefixFile({
      {"AA", "United States", "EM47BO"},
      {"PA", "Netherlands", "JO22RG"},
      {"K", "United States", "EM47BO"},
      {"KH6", "Hawaii", "BL11GC"},
      {"N", "United States", "EM47BO"},
      {"PB", "Netherlands", "JO22RG"},
  }));
  ASSERT_EQ(entities.size(), 3u);
  const struct {
    const char *country, *main;
    int records;
  } expect[] = {{"United States", "K", 3}, {"Netherlands", "PA", 2}, {"Hawaii", "KH6", 1}};
  // Entities are expected in the order in which their countries first appear in the file, not
  // sorted by name or prefix.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entities[i].Country, expect[i].country);
    EXPECT_EQ(entities[i].MainPrefix, expect[i].main);
    EXPECT_EQ(entities[i].Records, expect[i].records);
  }
}

TEST(Map, EntitiesArePlacedByTheProgramsDistanceAndHeading) {
  testsupport::ScratchDir dir;
  WriteFile("meridan.prf", PrefixFile({{"W", "USA & Co", "FN31"},
                                       {"JA", "Japan", "PM95"},
                                       {"X1", "Nowhere", "ZZ99"},
                                       {"QF", "Australia", "QF56"}}));
  // The locator is given in lower case and comes back as JO22 in the summary. No prefix file is
  // named, so meridan.prf is read.
  const Result r = Map({"--from", "jo22", "--out", "map.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "map.svg: 3 entities of meridan.prf around JO22, 3 labelled, 1 without a valid locator left off\n");
  const std::string svg = ReadFile("map.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("width=\"210mm\" height=\"297mm\""), std::string::npos);  // one A4 page
  // The figures the method gives for these paths, each entity named in
  // full (and the name made safe for XML).
  EXPECT_NE(svg.find("<title>W USA &amp; Co: 5759 km, 291 degrees</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>JA Japan: 9288 km, 36 degrees</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>QF Australia: 16582 km, 66 degrees</title>"), std::string::npos);
  // A record whose locator is invalid shows up only in the count of those left off, never by name.
  // ZZ99 is invalid because the first two letters of a locator run from A to R.
  EXPECT_EQ(svg.find("Nowhere"), std::string::npos);
  EXPECT_NE(svg.find("1 left off: no valid locator."), std::string::npos);
  // Rings every 5,000 km and the compass.
  for (const char* text :
       {">5,000 km<", ">10,000 km<", ">15,000 km<", ">20,000 km<", ">N<", ">E<", ">S<", ">W<", ">30<", ">330<"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  std::vector<std::string> texts;
  for (const Label& l : Labels(svg)) texts.push_back(l.text);
  // Sorted because the order in which the page writes its labels is not part of what is tested.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"JA", "QF", "W"}));
}

TEST(Map, CrowdedLabelsAreThinnedOutNeverOverlapping) {
  testsupport::ScratchDir dir;
  // Sixty entities in and around one square, a hundred spread over the
  // world: far more than fit beside their dots.
  std::vector<std::string> names, locators;
  std::vector<Rec> records;
  for (int i = 0; i < 160; ++i) {
    names.push_back("Entity " + std::to_string(i));
    // The first sixty share the 16 squares JO00 to JO33, so several dots coincide: 5 gives JO11,
    // and 0 and 16 both give JO00. For the rest, the remainder by 18 keeps both letters within A
    // to R: 60 gives GM55. The casts are required, since braces do not allow narrowing an int to
    // char.
    std::string loc = i < 60 ? std::string{'J', 'O', char('0' + i % 4), char('0' + i / 4 % 4)}
                             : std::string{char('A' + i * 7 % 18), char('A' + i * 11 % 18), '5', '5'};
    locators.push_back(loc);
  }
  // All three string vectors are filled before the first c_str() is taken. Growing a vector moves
  // its strings, which can leave earlier pointers dangling. The two letters count in base 26, so
  // each prefix is unique: 30 gives BE0.
  std::vector<std::string> prefixes;
  for (int i = 0; i < 160; ++i)
    prefixes.push_back(std::string{char('A' + i / 26 % 26), char('A' + i % 26)} + std::to_string(i % 10));
  for (int i = 0; i < 160; ++i)
    records.push_back({prefixes[size_t(i)].c_str(), names[size_t(i)].c_str(), locators[size_t(i)].c_str()});
  WriteFile("meridan.prf", PrefixFile(records));
  // With "-" as the output the page itself goes to the output stream, so r.out is the SVG here and
  // not the summary line.
  const Result r = Map({"--from=JO22", "--out=-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Label> labels = Labels(r.out);
  // The lower bound catches thinning that drops too much, the upper one proves that labels were in
  // fact dropped.
  EXPECT_GT(labels.size(), 60u);
  EXPECT_LT(labels.size(), 160u);
  EXPECT_NE(r.out.find("dots without a"), std::string::npos);
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      const Label &a = labels[i], &b = labels[j];
      // Two boxes overlap only if they do so on both axes. The comparisons are strict, so labels
      // that merely touch at an edge pass.
      EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << a.text << " over " << b.text;
    }
  for (const Label& l : labels) {
    EXPECT_GE(l.x0, 0);
    // The limits are the A4 page in millimetres, 210 wide and 297 high.
    EXPECT_LE(l.x1, 210);
    EXPECT_GE(l.y0, 0);
    EXPECT_LE(l.y1, 297);
  }
}

TEST(Map, TheCentreComesFromTheLaunchersDataFile) {
  testsupport::ScratchDir dir;
  WriteFile("meridan.prf", PrefixFile({{"PA", "Netherlands", "JO22RG"}}));
  // Has to run before the data file is written below, as it checks the failure when neither --from
  // nor MERIDAN.DAT supplies a centre.
  const Result none = Map({"--out", "map.svg"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.rfind("mrdn-prefix: map: no MERIDAN.DAT in this folder", 0), 0u) << none.err;
  EXPECT_NE(none.err.find("--from LOCATOR"), std::string::npos);

  common::StationSetup setup;
  setup.Call = "PA3XYZ";
  setup.Locator = "FN31PR";
  ASSERT_EQ(common::WriteDataFile("MERIDAN.DAT", setup), "");
  const Result r = Map({"--out", "map.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = ReadFile("map.svg");
  EXPECT_NE(svg.find(">Beam headings from FN31PR (PA3XYZ)<"), std::string::npos);
  EXPECT_NE(svg.find("<title>PA Netherlands: "), std::string::npos);
  // --from wins over the data file.
  ASSERT_EQ(Map({"--from", "JO22", "--out", "map.svg"}).status, 0);
  // The closing "<" right after the locator shows that the call sign is dropped too: it belongs to
  // the data file's station, not to a centre given by hand.
  EXPECT_NE(ReadFile("map.svg").find(">Beam headings from JO22<"), std::string::npos);
}

TEST(Map, FailuresAndWrongUsage) {
  testsupport::ScratchDir dir;
  // The only record has an invalid locator, which the case without --prefix-file relies on to get
  // its error.
  WriteFile("meridan.prf", PrefixFile({{"X", "Nowhere", "ZZ99"}}));
  WriteFile("empty.prf", "");
  // Status 2 stands for a wrong command line, 1 for a run that failed on its input. The text is
  // compared as the start of the error output, so it may stop before details that follow.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"--from", "JO22"}, 2, "mrdn-prefix: map: --out FILE.svg is missing\n"},
      {{"--from", "JO22", "--out", "m.svg", "extra"}, 2, "mrdn-prefix: map: unexpected argument \"extra\"\n"},
      {{"--from"}, 2, "mrdn-prefix: map: option --from needs a value\n"},
      {{"--from", "JO2", "--out", "m.svg"},
       1,
       "mrdn-prefix: map: the centre's from locator \"JO2\" needs 2, 4 or 6 characters"},
      {{"--from", "JO22", "--prefix-file", "missing.prf", "--out", "m.svg"},
       1,
       "mrdn-prefix: map: missing.prf: no such file\n"},
      {{"--from", "JO22", "--prefix-file", "empty.prf", "--out", "m.svg"},
       1,
       "mrdn-prefix: map: empty.prf holds no records\n"},
      {{"--from", "JO22", "--out", "m.svg"}, 1, "mrdn-prefix: map: no record of meridan.prf has a valid locator\n"},
      {{"--from", "JO22", "--prefix-file", ".", "--out", "m.svg"}, 1, "mrdn-prefix: map: . is a folder"},
  };
  for (const auto& c : cases) {
    // Names the failing case by its last argument, so no case may have an empty argument list.
    SCOPED_TRACE(c.args.back());
    const Result r = Map(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_FALSE(testsupport::Exists("m.svg"));
  }
  // Replaces the file with one that has a valid record; otherwise the run would stop at the
  // locator error and never try to write.
  WriteFile("meridan.prf", PrefixFile({{"PA", "Netherlands", "JO22RG"}}));
  const Result unwritable = Map({"--from", "JO22", "--out", "no/such/folder/m.svg"});
  EXPECT_EQ(unwritable.status, 1);
  // The name in the message shows that the page is first written beside its target with ".new"
  // added.
  EXPECT_EQ(unwritable.err.rfind("mrdn-prefix: map: cannot create no/such/folder/m.svg.new: ", 0), 0u)
      << unwritable.err;
  const Result help = Map({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: mrdn-prefix map [--from LOCATOR] [--prefix-file FILE] [--country-file FILE]\n", 0),
            0u);
  // A country file asked for must be there and readable.
  for (const auto& [file, says] : {std::pair{"missing.dat", "missing.dat: no such file\n"},
                                   std::pair{".", ". is a directory, not a country file\n"}}) {
    // Since the option is given here, Map does not add its own country file.
    const Result r = Map({"--from", "JO22", "--country-file", file, "--out", "m.svg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("mrdn-prefix: map: ") + says) << r.err;
  }
  WriteFile("bad.dat", "no country file\n");
  const Result bad = Map({"--from", "JO22", "--country-file", "bad.dat", "--out", "m.svg"});
  EXPECT_EQ(bad.status, 1);
  // The message carries the file name and the number of the offending line, and nothing else may
  // follow it.
  EXPECT_EQ(bad.err, "mrdn-prefix: map: bad.dat:1: not a country file (neither the cty.dat nor the cty.csv form)\n");
  EXPECT_FALSE(testsupport::Exists("m.svg"));
}

TEST(Map, EntitiesAreLabelledWithTheCountryFilesMainPrefix) {
  testsupport::ScratchDir dir;
  // The shortest prefix, the first of equals, is AX for Australia and 7J
  // for Japan; the country file names VK and JA. An entity it does not
  // name keeps its shortest prefix; a long name matches as import cut it.
  WriteFile("meridan.prf", PrefixFile({{"AX", "Australia", "QF56"},
                                       {"VK", "Australia", "QF56"},
                                       {"7J", "Japan", "PM95"},
                                       {"JA", "Japan", "PM95"},
                                       {"X1", "Own entity", "FN31"},
                                       {"HL", "Republic of Korea an", "PM37"}}));
  const std::string small = std::string(MRDN_FIXTURES) + "/tools/cty_small.dat";
  const struct {
    std::vector<std::string> country;
    std::vector<std::string> labels;
    const char* legend;
  } cases[] = {
      {{"--country-file", small}, {"HL", "JA", "VK", "X1"}, "labelled with its main prefix and placed at"},
      {{}, {"7J", "AX", "HL", "X1"}, "labelled with its shortest prefix and placed at"},
  };
  for (const auto& c : cases) {
    // The page is sent to the output stream so that the labels can be read from r.out. When the
    // case adds no country file, Map supplies the default one, and the shortest prefixes are
    // expected.
    std::vector<std::string> args = {"--from", "JO22", "--out", "-"};
    args.insert(args.end(), c.country.begin(), c.country.end());
    const Result r = Map(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> texts;
    for (const Label& l : Labels(r.out)) texts.push_back(l.text);
    std::sort(texts.begin(), texts.end());
    // The expected lists are in the order std::sort gives, with digits before letters, hence 7J
    // ahead of AX.
    EXPECT_EQ(texts, c.labels);
    // The legend has to change along with the labels. It speaks of main prefixes even though X1,
    // which the country file does not name, still carries its shortest one.
    EXPECT_NE(r.out.find(c.legend), std::string::npos) << r.out.substr(r.out.size() - 900);
  }
}

}  // namespace
