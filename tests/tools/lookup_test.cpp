#include "tools/lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/scratch_dir.h"
#include "tools/prefix_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kRules = std::string(MRDN_FIXTURES) + "/tools/cty_rules.dat";

class Lookup : public ::testing::Test {
 protected:
  // meridan.prf and meridan.pri of lists/, made from the fixture as a user
  // would make them.
  void MakeLists(bool index = true) {
    fs::create_directories("lists");
    std::ostringstream o, e;
    ASSERT_EQ(tools::RunPrefixTool({"import", kRules, "--out", "lists/meridan.prf", "--force"}, o, e), 0) << e.str();
    if (index) {
      ASSERT_EQ(tools::RunPrefixTool({"index", "lists/meridan.prf"}, o, e), 0) << e.str();
    }
  }
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return tools::RunLookup(args, out_, err_);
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
  ASSERT_EQ(Run({"--prefix-file", "lists/meridan.prf", "--country-file", kRules, "PA3XYZ", "ik2abc", "4U1A",
                 "K1ABC", "W1AW/MM", "XX9AA"}),
            0)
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
       true, false},
      // Italy's one-letter prefix lies in the other bucket: the search
      // cannot reach it from bucket IK.
      {"IK2ABC",
       {"  search file:  nothing found (the editor shows \"***** UNKNOWN ******\")\n",
        "                by longest prefix I of IK2ABC (cty_rules.dat line 13)\n"},
       false, true},
      // The prefix list holds no exact calls.
      {"4U1A",
       {"longest prefix 4U: Italy,", "  country file: Vienna Intl Ctr, EU-15, ITU 28, JN88DE\n",
        "by exact call =4U1A (cty_rules.dat line 11)\n"},
       false, true},
      // The exact call's zones differ, its country does not.
      {"K1ABC",
       {"1 record: K (", "  country file: United States of America, NA-04, ITU 7,", "by exact call =K1ABC(4)[7]"},
       true, false},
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
  EXPECT_NE(out_.str().find("6 calls; the country file resolves 4; the editor's search agrees with it on 2 of "
                            "them (50.0%)\n"),
            std::string::npos)
      << out_.str();
}

TEST_F(Lookup, ASearchListingManyRecordsNamesTheLongestLeadingOne) {
  MakeLists();
  // One letter walks the other bucket and every bucket PA..PZ: it finds
  // longer prefixes only. KH6AB walks bucket KH, which holds KH6.
  ASSERT_EQ(Run({"--prefix-file=lists/meridan.prf", "--country-file=" + kRules, "KH6AB", "P"}), 0) << err_.str();
  EXPECT_NE(Block("KH6AB").find("longest prefix KH6: United States of Ame, OC-31, ITU 61,"), std::string::npos)
      << out_.str();
  EXPECT_NE(Block("P").find("  search file:  4 records: PA (1), PB (2), PD (3), PE (4)\n"
                            "                no prefix found leads the call\n"),
            std::string::npos)
      << out_.str();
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
  EXPECT_NE(err_.str().find("mrdn-prefix: lookup: cannot open the country file missing.dat: "),
            std::string::npos)
      << err_.str();
  EXPECT_NE(out_.str().find("longest prefix PA: Netherlands"), std::string::npos);
  testsupport::WriteFile("bad.dat", "no country file\n");
  EXPECT_EQ(Run({"--prefix-file", "nowhere/meridan.prf", "--country-file", "bad.dat", "PA3XYZ"}), 1);
  EXPECT_NE(err_.str().find("mrdn-prefix: lookup: bad.dat:1: not a country file"), std::string::npos)
      << err_.str();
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

}  // namespace
