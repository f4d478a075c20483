// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <streambuf>

#include "tests/support/record_image.h"
#include "tests/support/scratch_dir.h"
#include "tools/prefix_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kRules = std::string(MRDN_FIXTURES) + "/tools/cty_rules.dat";

class Lookup : public ::testing::Test {
 protected:
  // meridan.prf and meridan.pri of lists/, made from the fixture as a user
  // would make them; literal: only the country file's own prefixes.
  void MakeLists(bool index = true, bool literal = true) {
    fs::create_directories("lists");
    std::ostringstream o, e;
    std::vector<std::string> import = {"import", kRules, "--out", "lists/meridan.prf", "--force"};
    if (literal) import.push_back("--literal");
    ASSERT_EQ(tools::RunPrefixTool(import, o, e), 0) << e.str();
    if (!index) fs::remove("lists/meridan.pri");  // import builds one
    if (index) {
      ASSERT_EQ(tools::RunPrefixTool({"index", "lists/meridan.prf"}, o, e), 0) << e.str();
    }
  }
  // input: what standard input holds; terminal: whether it is one.
  int Run(std::vector<std::string> args, const std::string& input = "", bool terminal = true) {
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    return tools::RunLookup(args, {&in, terminal}, out_, err_);
  }
  // The lines of one call's block.
  std::string Block(const std::string& call) {
    const std::string text = "\n" + out_.str();
    const size_t a = text.find("\n" + call + "\n");
    if (a == std::string::npos) return "";
    size_t b = a + call.size() + 2;
    while (b < text.size() && text[b] == ' ') b = text.find('\n', b) + 1;
    return text.substr(a + 1, b - a - 1);
  }
  testsupport::ScratchDir dir_;
  std::ostringstream out_, err_;
};

TEST_F(Lookup, EachCallShowsTheSearchBesideTheCountryFilesRule) {
  MakeLists();
  ASSERT_EQ(Run({"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "PA3XYZ", "ik2abc", "4U1A", "K1ABC",
                 "W1AW/MM", "XX9AA"}),
            1)  // XX9AA has no country
      << err_.str();
  EXPECT_EQ(err_.str(), "");
  const struct {
    const char* call;
    std::vector<std::string> lines;  // each must be in the call's block
    bool agree, differ;
  } cases[] = {
      {"PA3XYZ",
       {"  search file:  1 record: PA (1)\n",
        "                longest prefix PA: Netherlands, EU-14, ITU 27, JO22RG\n",
        "  country file: Netherlands, EU-14, ITU 27, JO22RG\n",
        "                by longest prefix PA of PA3XYZ (cty_rules.dat line 2)\n"},
       true,
       false},
      // Italy's one-letter prefix lies in the other bucket: the search
      // cannot reach it from bucket IK.
      {"IK2ABC",
       {"  search file:  nothing found (the editor shows \"***** UNKNOWN ******\")\n",
        "                by longest prefix I of IK2ABC (cty_rules.dat line 13)\n"},
       false,
       true},
      // The prefix list holds no exact calls.
      {"4U1A",
       {"longest prefix 4U: Italy,", "  country file: Vienna Intl Ctr, EU-15, ITU 28, JN88DE\n",
        "by exact call =4U1A (cty_rules.dat line 11)\n"},
       false,
       true},
      // The exact call's zones differ, its country does not: the record
      // would put the station in the wrong zones.
      {"K1ABC",
       {"1 record: K (", "  country file: United States of America, NA-04, ITU 7,", "by exact call =K1ABC(4)[7]"},
       false,
       true},
      {"W1AW/MM", {"  country file: maritime or aeronautical mobile: no country\n"}, false, false},
      {"XX9AA", {"nothing found", "  country file: no prefix of XX9AA is listed\n"}, false, false},
  };
  for (const auto& c : cases) {
    const std::string block = Block(c.call);
    SCOPED_TRACE(block);
    ASSERT_FALSE(block.empty()) << c.call << " missing in\n" << out_.str();
    for (const std::string& line : c.lines) EXPECT_NE(block.find(line), std::string::npos) << line;
    EXPECT_EQ(block.find("the two agree") != std::string::npos, c.agree);
    EXPECT_EQ(block.find("the two differ") != std::string::npos, c.differ);
  }
  EXPECT_NE(out_.str().find("6 calls; the country file resolves 4; the editor's search agrees with it on 1 of "
                            "them (25.0%)\n"),
            std::string::npos)
      << out_.str();
}

TEST_F(Lookup, TheImportedSearchRecordsLeadOneLetterPrefixesCallsToTheirEntity) {
  // What the literal list finds, and what the list import makes by
  // default finds: the same number of records, or one where there were
  // none.
  const struct {
    const char* call;
    const char* literal;  // the search's line, literal list
    const char* added;    // and with the records import adds
  } cases[] = {
      {"IK2ABC", "nothing found", "1 record: IK ("},
      {"KB1ABC", "nothing found", "1 record: KB ("},
      {"WA1ABC", "nothing found", "1 record: WA ("},
      {"NA1ABC", "nothing found", "1 record: NA ("},
      {"KH7AB", "nothing found", "1 record: KH7 ("},  // bucket KH holds KH6
      {"KH6XYZ", "1 record: KH6 (", "1 record: KH6 ("},
      {"K1ABD", "1 record: K (", "1 record: K ("},  // the other bucket, as before
      {"PA3XYZ", "1 record: PA (", "1 record: PA ("},
  };
  for (const bool literal : {true, false}) {
    MakeLists(true, literal);
    std::vector<std::string> args = {"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "--summary"};
    for (const auto& c : cases) args.push_back(c.call);
    ASSERT_EQ(Run(args), 0) << err_.str();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.call) + (literal ? " literal" : " with the added records"));
      const std::string block = Block(c.call);
      EXPECT_NE(block.find(std::string("  search file:  ") + (literal ? c.literal : c.added)), std::string::npos)
          << block;
      if (!literal) {
        EXPECT_NE(block.find("the two agree"), std::string::npos) << block;
      }
    }
    EXPECT_NE(out_.str().find(literal ? "\nagree 3 of 8\n" : "\nagree 8 of 8\n"), std::string::npos) << out_.str();
  }
}

TEST_F(Lookup, ASearchListingManyRecordsNamesTheLongestLeadingOne) {
  MakeLists();
  // One letter walks the other bucket and every bucket PA..PZ: it finds
  // longer prefixes only. KH6AB walks bucket KH, which holds KH6.
  // "P" itself is no call of any country.
  ASSERT_EQ(Run({"--prefix-file=lists/meridan.prf", "--country-file=" + kRules, "KH6AB", "P"}), 1) << err_.str();
  EXPECT_NE(Block("KH6AB").find("longest prefix KH6: United States of Ame, OC-31, ITU 61,"), std::string::npos)
      << out_.str();
  EXPECT_NE(Block("P").find("  search file:  4 records: PA (1), PB (2), PD (3), PE (4)\n"
                            "                no prefix found leads the call\n"),
            std::string::npos)
      << out_.str();
}

TEST_F(Lookup, StaleSearchEntriesArePassedOverAndTheSearchFileCalledOutOfDate) {
  // A list changed outside the editor after its search file was built:
  // record 3 (DL1) and record 4 (ZZA) hold other prefixes now.
  using testsupport::RecordImage;
  fs::create_directories("lists");
  const std::string pa = RecordImage("PA", "Netherlands", "EU-14", "27", "", "", "JO22RG");
  const std::string dl = RecordImage("DL", "Fed. Rep. of Germany", "EU-14", "28", "", "", "JO51QA");
  testsupport::WriteFile("lists/meridan.prf", pa + dl + RecordImage("DL1", "Germany North") + RecordImage("ZZA"));
  std::ostringstream o, e;
  ASSERT_EQ(tools::RunPrefixTool({"index", "lists/meridan.prf"}, o, e), 0) << e.str();
  testsupport::WriteFile("lists/meridan.prf", pa + dl + RecordImage("F", "France") + RecordImage("ZZB", "Nowhere"));

  EXPECT_EQ(
      Run({"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "DL1ABC", "DL1XYZ", "ZZA1AA", "PA3XYZ"}),
      1);  // ZZA1AA has no country
  const struct {
    const char* call;
    const char* search;  // the search file's lines
  } cases[] = {
      // The sound entry still answers; the stale one neither counts nor
      // leads the call.
      {"DL1ABC",
       "  search file:  1 record: DL (2)\n"
       "                1 stale entry passed over: the search file is out of date\n"
       "                longest prefix DL: Fed. Rep. of Germany, EU-14, ITU 28, JO51QA\n"},
      {"ZZA1AA",
       "  search file:  nothing found (the editor shows \"***** UNKNOWN ******\")\n"
       "                1 stale entry passed over: the search file is out of date\n"},
      {"PA3XYZ",
       "  search file:  1 record: PA (1)\n"
       "                longest prefix PA: Netherlands, EU-14, ITU 27, JO22RG\n"},
  };
  for (const auto& c : cases) EXPECT_NE(Block(c.call).find(c.search), std::string::npos) << Block(c.call);
  // Told once, with the two entries met however often.
  const std::string told =
      "mrdn-prefix: lookup: the search file beside lists/meridan.prf is out of date: 2 entries name records that "
      "no longer hold their prefix, passed over (rebuild it with: mrdn-prefix index lists/meridan.prf)\n";
  EXPECT_EQ(err_.str(), told);

  // The one-line forms leave the search's columns empty where only a
  // stale entry was found.
  EXPECT_EQ(Run({"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "--format", "json", "ZZA1AA"}), 1);
  EXPECT_NE(out_.str().find("\"search\":null"), std::string::npos) << out_.str();
  EXPECT_EQ(err_.str(),
            "mrdn-prefix: lookup: the search file beside lists/meridan.prf is out of date: 1 entry names "
            "a record that no longer holds its prefix, passed over (rebuild it with: mrdn-prefix index "
            "lists/meridan.prf)\n");

  // Rebuilt, the search file answers without a word.
  ASSERT_EQ(tools::RunPrefixTool({"index", "lists/meridan.prf"}, o, e), 0) << e.str();
  Run({"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "DL1ABC", "ZZA1AA"});
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str().find("stale"), std::string::npos) << out_.str();
}

TEST_F(Lookup, AMissingSideIsNamedAndTheOtherStillAnswers) {
  MakeLists(false);
  EXPECT_EQ(Run({"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "PA3XYZ"}), 0);
  EXPECT_EQ(err_.str(),
            "mrdn-prefix: lookup: no search file meridan.pri beside lists/meridan.prf (build it with: "
            "mrdn-prefix index lists/meridan.prf)\n");
  EXPECT_NE(out_.str().find("  search file:  not searched (no search file"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("  country file: Netherlands"), std::string::npos) << out_.str();
  EXPECT_FALSE(fs::exists("lists/meridan.pri")) << "the look-up made a search file";

  // No prefix file at the default place either: the country file alone.
  EXPECT_EQ(Run({"--country-file", kRules, "PA3XYZ"}), 0);
  EXPECT_NE(err_.str().find("no prefix file meridan.prf"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists("meridan.prf")) << "the look-up made a prefix file";

  // A prefix file of another name cannot be searched as the editor does.
  testsupport::WriteFile("lists/other.prf", testsupport::ReadFile("lists/meridan.prf"));
  EXPECT_EQ(Run({"--prefix-file", "lists/other.prf", "--country-file", kRules, "PA3XYZ"}), 0);
  EXPECT_NE(err_.str().find("lists/other.prf is not named meridan.prf"), std::string::npos) << err_.str();

  // Neither side: a failure.
  MakeLists(true);
  EXPECT_EQ(Run({"--prefix-file", "lists/meridan.prf", "--country-file", "missing.dat", "PA3XYZ"}), 0);
  EXPECT_NE(err_.str().find("mrdn-prefix: lookup: missing.dat: no such file\n"), std::string::npos) << err_.str();
  EXPECT_NE(out_.str().find("longest prefix PA: Netherlands"), std::string::npos);
  testsupport::WriteFile("bad.dat", "no country file\n");
  EXPECT_EQ(Run({"--prefix-file", "nowhere/meridan.prf", "--country-file", "bad.dat", "PA3XYZ"}), 1);
  EXPECT_NE(err_.str().find("mrdn-prefix: lookup: bad.dat:1: not a country file"), std::string::npos) << err_.str();
}

TEST_F(Lookup, UsageHelpAndWrongOptions) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // start of the message, "" for none
  } cases[] = {
      {{"--help"}, 0, ""},
      {{"-h", "PA3XYZ"}, 0, ""},
      {{}, 2, "mrdn-prefix: lookup: give one or more call signs\n"},
      {{"--bogus", "PA3XYZ"}, 2, "mrdn-prefix: lookup: unknown option --bogus\n"},
      {{"-x", "PA3XYZ"}, 2, "mrdn-prefix: lookup: unknown option -x\n"},
      {{"PA3XYZ", "--country-file"}, 2, "mrdn-prefix: lookup: option --country-file needs a value\n"},
      // "--" ends the options: "--PA" is a call (and no file is there).
      {{"--country-file", "missing.dat", "--", "--PA"}, 1, "mrdn-prefix: lookup: no prefix file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_EQ(err_.str().rfind(c.err, 0), 0u) << err_.str();
    if (c.status == 0) {
      EXPECT_EQ(out_.str().rfind("usage: mrdn-prefix lookup", 0), 0u) << out_.str();
    }
  }
}

// Hands out its lines one at a time, and before each one notes what the
// look-up has written so far.
class LineByLine : public std::streambuf {
 public:
  LineByLine(std::vector<std::string> lines, const std::ostringstream& out) : lines_(std::move(lines)), out_(out) {}
  std::vector<std::string> seen;  // the output before each line was given

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ == lines_.size()) return traits_type::eof();
    seen.push_back(out_.str());
    current_ = lines_[next_++];
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> lines_;
  const std::ostringstream& out_;
  size_t next_ = 0;
  std::string current_;
};

TEST_F(Lookup, CallsComeFromArgumentsThenFilesAndStandardInputWhereAsked) {
  testsupport::WriteFile("log1.txt", "# contest log\npb1abc\r\n\n   dl1abc  \n");
  testsupport::WriteFile("log2.txt", "K1ABD");  // no newline at the end
  const std::vector<std::string> country = {"--country-file", kRules, "--format", "tsv"};
  auto callsOf = [&](const std::string& text) {
    std::vector<std::string> calls;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) calls.push_back(line.substr(0, line.find('\t')));
    return calls;
  };
  const struct {
    std::vector<std::string> args;
    std::string input;
    bool terminal;
    std::vector<std::string> calls;
  } cases[] = {
      {{"PA3XYZ", "--file", "log1.txt", "-f", "log2.txt"}, "", true, {"PA3XYZ", "PB1ABC", "DL1ABC", "K1ABD"}},
      // "-" is standard input at its place among the arguments, read once.
      {{"PA3XYZ", "-", "4u2a", "-", "--file=log2.txt"}, "Ik2abc\n", true, {"PA3XYZ", "IK2ABC", "4U2A", "K1ABD"}},
      // No call given: standard input, unless it is a terminal.
      {{}, "#only a comment\n\nPA3XYZ\nKL7AA\n", false, {"PA3XYZ", "KL7AA"}},
      {{}, "", false, {}},
      // Files given: standard input is not read unless asked for.
      {{"--file", "log2.txt"}, "PA3XYZ\n", false, {"K1ABD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = country;
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args, c.input, c.terminal), 0) << err_.str();
    EXPECT_EQ(callsOf(out_.str()), c.calls) << out_.str();
  }
  // A terminal is never waited on unasked.
  EXPECT_EQ(Run(country, "PA3XYZ\n", true), 2);
  EXPECT_EQ(err_.str().rfind("mrdn-prefix: lookup: give one or more call signs\n", 0), 0u) << err_.str();
}

TEST_F(Lookup, LinesThatAreNoCallsAreNamedAndTheRestStillAnswered) {
  std::string longLine(100, 'K');
  testsupport::WriteFile("calls.txt", "PA3XYZ\nPA 3XYZ\n" + longLine +
                                          "\nK1\x01"
                                          "ABC\nXX9AA\nK1ABD\n# " +
                                          longLine + "\n");
  EXPECT_EQ(Run({"--country-file", kRules, "--format", "tsv", "--file", "calls.txt"}), 1);
  EXPECT_EQ(err_.str(),
            "mrdn-prefix: lookup: no prefix file meridan.prf (make one with: mrdn-prefix import COUNTRY-FILE)\n"
            "mrdn-prefix: lookup: calls.txt:2: \"PA 3XYZ\" is not a call sign\n"
            "mrdn-prefix: lookup: calls.txt:3: \"KKKKKKKKKKKKKKKKKKKK...\" is not a call sign\n"
            "mrdn-prefix: lookup: calls.txt:4: \"K1\\x01ABC\" is not a call sign\n");
  // XX9AA has no country: it is answered, and the status says so.
  EXPECT_EQ(out_.str(),
            "PA3XYZ\tNetherlands\t14\t27\tEU\tJO22RG\t\t-1\tprefix PA\t\t\t\n"
            "XX9AA\t\t\t\t\t\t\t\tnone\t\t\t\n"
            "K1ABD\tUnited States of America\t5\t8\tNA\tEM47BO\t\t5\tprefix K\t\t\t\n");
  EXPECT_EQ(Run({"--country-file", kRules, "--file", "calls.txt", "--format", "json"}, "", true), 1);

  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // the start of the message
  } refused[] = {
      {{"--file", "missing.txt", "PA3XYZ"}, 1, "mrdn-prefix: lookup: cannot open missing.txt: "},
      {{"--file", ".", "PA3XYZ"}, 1, "mrdn-prefix: lookup: . is a folder, not a file of calls\n"},
      {{"--format", "csv", "PA3XYZ"}, 2, "mrdn-prefix: lookup: --format is text, tsv or json, not \"csv\"\n"},
      {{"PA\x1b[2J"}, 2, "mrdn-prefix: lookup: \"PA\\x1B[2J\" is not a call sign\n"},
      {{"--file"}, 2, "mrdn-prefix: lookup: option --file needs a value\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--country-file", kRules};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.status);
    EXPECT_EQ(err_.str().rfind(c.err, 0), 0u) << err_.str();
    EXPECT_EQ(out_.str().find("PA3XYZ"), std::string::npos) << "looked up before the refusal: " << out_.str();
  }
}

TEST_F(Lookup, TsvAndJsonGiveOneLineACallWithBothSidesAndTheSummary) {
  MakeLists();
  const std::vector<std::string> calls = {"PA3XYZ", "K1ABC", "W1AW/MM", "XX9AA", "4U1A"};
  std::vector<std::string> args = {"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "--summary"};
  args.insert(args.end(), calls.begin(), calls.end());
  std::vector<std::string> tsv = args;
  tsv.insert(tsv.end(), {"--format", "tsv"});
  EXPECT_EQ(Run(tsv), 1);
  EXPECT_EQ(out_.str(),
            "PA3XYZ\tNetherlands\t14\t27\tEU\tJO22RG\t\t-1\tprefix PA\tPA\tNetherlands\tyes\n"
            "K1ABC\tUnited States of America\t4\t7\tNA\tEM47BO\t\t5\texact =K1ABC(4)[7]\tK\tUnited States of "
            "Ame\tno\n"
            "W1AW/MM\t\t\t\t\t\t\t\tmobile\tW\tUnited States of Ame\t\n"
            "XX9AA\t\t\t\t\t\t\t\tnone\t\t\t\n"
            "4U1A\tVienna Intl Ctr\t15\t28\tEU\tJN88DE\t\t-1\texact =4U1A\t4U\tItaly\tno\n"
            // K1ABC's entity agrees, its zones do not.
            "agree in entity and zones 1 of 3\n"
            "agree 2 of 3\n");
  std::vector<std::string> json = args;
  json.insert(json.end(), {"--format", "json"});
  EXPECT_EQ(Run(json), 1);
  const std::string out = out_.str();
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "{\"call\":\"PA3XYZ\",\"entity\":\"Netherlands\",\"cq\":14,\"itu\":27,\"continent\":\"EU\","
            "\"locator\":\"JO22RG\",\"dxcc\":null,\"utc\":-1,\"rule\":\"prefix\",\"item\":\"PA\",\"search\":{"
            "\"prefix\":\"PA\",\"entity\":\"Netherlands\",\"cq\":\"EU-14\",\"itu\":\"27\",\"locator\":\"JO22RG\"},"
            "\"agree\":true}\n");
  EXPECT_NE(out.find("\n{\"call\":\"XX9AA\",\"entity\":null,\"rule\":\"none\",\"search\":null,\"agree\":null}\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << out;
  EXPECT_NE(out.find("\nagree 2 of 3\n"), std::string::npos);

  // The entity number and the name's quotes, from the CSV form.
  testsupport::WriteFile("cty.csv",
                         "PA,Netherlands,263,EU,14,27,52.28,-5.47,-1.0,PA PB;\n"
                         "VU4,\"Andaman\\Nicobar\",11,AS,26,49,12.37,-92.78,-5.5,VU4;\n");
  EXPECT_EQ(
      Run({"--country-file", "cty.csv", "--prefix-file", "none/meridan.prf", "--format", "json", "VU4X", "PA1A"}), 0);
  EXPECT_EQ(
      out_.str(),
      "{\"call\":\"VU4X\",\"entity\":\"\\\"Andaman\\\\Nicobar\\\"\",\"cq\":26,\"itu\":49,\"continent\":"
      "\"AS\",\"locator\":\"NK62JI\",\"dxcc\":11,\"utc\":-5.5,\"rule\":\"prefix\",\"item\":\"VU4\","
      "\"search\":null,\"agree\":null}\n"
      "{\"call\":\"PA1A\",\"entity\":\"Netherlands\",\"cq\":14,\"itu\":27,\"continent\":\"EU\",\"locator\":"
      "\"JO22RG\",\"dxcc\":263,\"utc\":-1,\"rule\":\"prefix\",\"item\":\"PA\",\"search\":null,\"agree\":null}\n");
}

TEST_F(Lookup, DxccAndAmbiguousKeysInTheLineOfACall) {
  const std::string calls = std::string(MRDN_FIXTURES) + "/tools/cty_calls.dat";
  const struct {
    std::vector<std::string> options;
    const char* call;
    const char* rule;  // the rule column
    const char* entity;
  } cases[] = {
      {{}, "IT9ABC", "prefix IT9", "Sicily"},
      {{"--dxcc"}, "IT9ABC", "prefix I", "Italy"},
      {{}, "GB2ELH", "exact =GB2ELH; ambiguous: also Shetland Islands", "Scotland"},
      {{"--dxcc"}, "GB2ELH", "exact =GB2ELH", "Scotland"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + ::testing::PrintToString(c.options));
    std::vector<std::string> args = {"--country-file", calls, "--format", "tsv", c.call};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Run(args), 0) << err_.str();
    std::vector<std::string> fields;
    std::istringstream line(out_.str());
    for (std::string f; std::getline(line, f, '\t');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 12u) << out_.str();
    EXPECT_EQ(fields[1], c.entity);
    EXPECT_EQ(fields[8], c.rule);
  }
  EXPECT_EQ(Run({"--country-file", calls, "--format", "json", "GB2ELH"}), 0);
  EXPECT_NE(out_.str().find(",\"ambiguous\":{\"entity\":\"Shetland Islands\",\"item\":\"=GB2ELH\"}"),
            std::string::npos)
      << out_.str();
}

TEST_F(Lookup, YourOwnCorrectionsBesideTheListComeBeforeTheCountryFile) {
  MakeLists();
  // A DXpedition the country file does not know, and a zone you know
  // better; the rest stays the country file's.
  testsupport::WriteFile("lists/meridan.prf.own",
                         "Bouvet:                   38:  67:  AF:  -54.42:    -3.38:    -1.0:  3Y/b:\n"
                         "    =3Y0K;\n"
                         "Netherlands:              14:  27:  EU:   52.28:    -5.47:    -1.0:  PA:\n"
                         "    PA(15);\n");
  const std::vector<std::string> args = {
      "--prefix-file", "lists/meridan.prf", "--country-file", kRules, "--format", "tsv", "3Y0K", "PA3XYZ", "PB1ABC"};
  ASSERT_EQ(Run(args), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "3Y0K\tBouvet\t38\t67\tAF\tJD15QN\t\t-1\texact =3Y0K\t\t\tno\n"
            "PA3XYZ\tNetherlands\t15\t27\tEU\tJO22RG\t\t-1\tprefix PA(15)\tPA\tNetherlands\tno\n"
            "PB1ABC\tNetherlands\t14\t27\tEU\tJO22RG\t\t-1\tprefix PB\tPB\tNetherlands\tyes\n");
  std::vector<std::string> text = args;
  text.erase(text.begin() + 4, text.begin() + 6);
  ASSERT_EQ(Run(text), 0) << err_.str();
  EXPECT_NE(Block("3Y0K").find("by exact call =3Y0K (meridan.prf.own line 2)\n"), std::string::npos) << out_.str();
  // No ambiguity between your PA and the country file's.
  EXPECT_EQ(out_.str().find("ambiguous"), std::string::npos) << out_.str();

  // Another file asked for; one that is not there or not readable stops the
  // look-up before its first answer.
  testsupport::WriteFile("mine.dat", "Bouvet: 38: 67: AF: -54.42: -3.38: -1.0: 3Y/b:\n    =PA3XYZ;\n");
  ASSERT_EQ(Run({"--country-file", kRules, "--own", "mine.dat", "--format", "tsv", "PA3XYZ"}), 0) << err_.str();
  EXPECT_EQ(out_.str().substr(0, out_.str().find('\t', 7)), "PA3XYZ\tBouvet");
  testsupport::WriteFile("bad.own", "Bouvet: 38: 67: XX: 0: 0: 0: 3Y:\n    3Y;\n");
  const struct {
    const char* own;
    const char* err;
  } refused[] = {
      {"missing.own", "mrdn-prefix: lookup: cannot open your own corrections missing.own: "},
      {"bad.own", "mrdn-prefix: lookup: bad.own:1: bad continent \"XX\" (your own corrections)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.own);
    EXPECT_EQ(Run({"--country-file", kRules, "--own", c.own, "PA3XYZ"}), 1);
    EXPECT_EQ(err_.str().rfind(c.err, 0), 0u) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(Lookup, EachAnswerIsWrittenBeforeTheNextLineIsRead) {
  MakeLists();
  for (const char* format : {"text", "tsv", "json"}) {
    SCOPED_TRACE(format);
    out_.str("");
    err_.str("");
    LineByLine lines({"PA3XYZ\n", "K1ABD\n", "XX9AA\n"}, out_);
    std::istream in(&lines);
    EXPECT_EQ(tools::RunLookup({"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "--format", format},
                               {&in, false}, out_, err_),
              1);
    ASSERT_EQ(lines.seen.size(), 3u);
    EXPECT_EQ(lines.seen[0], "");
    EXPECT_NE(lines.seen[1].find("PA3XYZ"), std::string::npos);
    EXPECT_EQ(lines.seen[1].find("K1ABD"), std::string::npos);
    EXPECT_NE(lines.seen[2].find("K1ABD"), std::string::npos);
    EXPECT_NE(out_.str().find("XX9AA"), std::string::npos);
  }
}

}  // namespace
