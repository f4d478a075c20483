// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/country_rules.h"

#include <gtest/gtest.h>

#include "tests/support/fixture.h"

using namespace tools;

namespace {

// Checks the look-up that finds the entity, zones and position of a call, and the sentence that
// explains the answer. ParseCountryRules turns text in either form into a CountryRules,
// ResolveCall picks the deciding rule from it, and DescribeRule needs both the rules and the
// answer. An answer refers to its entity by an index into Entities, so it must be read with the
// rules it came from. Two fixtures are parsed once and shared by several tests; the other tests
// build small texts, so that one rule or one fault stands alone.
std::string Fixture(const std::string& name) { return testsupport::FixtureText("tools/" + name); }

// The static is filled on the first call and then shared, so tests must not depend on changing it.
// If parsing throws, it stays unset and the next call tries again.
const CountryRules& Rules() {
  static const CountryRules rules = ParseCountryRules(Fixture("cty_rules.dat"), "cty_rules.dat");
  return rules;
}

TEST(CountryRules, ExactCallsBeforeTheLongestPrefixWithOverridesApplied) {
  // The whole call is tried as an exact call before any suffix is dropped: PA0ABC/P is listed with
  // its suffix, while PA/DL1XYZ/P is found only once /P is gone. A call area comes before the
  // exact call of the plain form: K1ABC/4 is looked up as K4ABC, so it gets zones 5 and 8 of K and
  // not 4 and 7 of =K1ABC. W1AW/MM has no entity, although K1ABD shows that a call of this country
  // can be found by prefix alone.
  const struct {
    const char* call;
    RuleKind kind;
    const char* entity;  // "" for no entity
    const char* item;    // the deciding item as written
    int cq, itu;
    const char* continent;
  } cases[] = {
      {"PA3XYZ", RuleKind::Prefix, "Netherlands", "PA", 14, 27, "EU"},
      {"pb1abc", RuleKind::Prefix, "Netherlands", "PB", 14, 27, "EU"},  // typed in lower case
      {"PA0ABC/P", RuleKind::ExactCall, "Netherlands", "=PA0ABC/P", 14, 27, "EU"},
      {"PA/DL1XYZ", RuleKind::ExactCall, "Netherlands", "=PA/DL1XYZ", 14, 27, "EU"},
      {"PA/DL1XYZ/P", RuleKind::ExactCall, "Netherlands", "=PA/DL1XYZ", 14, 27, "EU"},  // without /P
      {"DL1ABC/PA", RuleKind::Prefix, "Netherlands", "PA", 14, 27, "EU"},               // location after the call
      {"PA/DL2ABC", RuleKind::Prefix, "Netherlands", "PA", 14, 27, "EU"},               // location before it
      {"K1ABC", RuleKind::ExactCall, "United States of America", "=K1ABC(4)[7]", 4, 7, "NA"},
      {"K1ABC/QRP", RuleKind::ExactCall, "United States of America", "=K1ABC(4)[7]", 4, 7, "NA"},
      {"K1ABD", RuleKind::Prefix, "United States of America", "K", 5, 8, "NA"},
      {"KH6XYZ", RuleKind::Prefix, "United States of America", "KH6(31)[61]<21.12/157.48>{OC}~10.0~", 31, 61, "OC"},
      {"KL7AA", RuleKind::Prefix, "United States of America", "KL7(1)[1]", 1, 1, "NA"},
      {"K1ABC/4", RuleKind::Prefix, "United States of America", "K", 5, 8, "NA"},  // looked up as K4ABC
      {"4U1A", RuleKind::ExactCall, "Vienna Intl Ctr", "=4U1A", 15, 28, "EU"},
      {"4U2A", RuleKind::Prefix, "Italy", "4U", 15, 28, "EU"},
      {"IK2ABC", RuleKind::Prefix, "Italy", "I", 15, 28, "EU"},
      {"W1AW/MM", RuleKind::Mobile, "", "", 0, 0, ""},
      {"XX9AA", RuleKind::None, "", "", 0, 0, ""},
      {"", RuleKind::None, "", "", 0, 0, ""},
  };
  const CountryRules& rules = Rules();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const CountryAnswer a = ResolveCall(rules, c.call);
    EXPECT_EQ(a.Kind, c.kind);
    // Without an entity there is no rule to read, so the remaining fields are not compared.
    if (*c.entity == '\0') {
      EXPECT_EQ(a.Rule, nullptr);
      continue;
    }
    // Has to stop the test, as the next lines read through the pointer.
    ASSERT_NE(a.Rule, nullptr);
    EXPECT_EQ(rules.Entities[a.Rule->Entity].Name, c.entity);
    // Item keeps the overrides as they are written in the file, while the zones below are the
    // values after they were applied.
    EXPECT_EQ(a.Rule->Item, c.item);
    EXPECT_EQ(a.Rule->CqZone, c.cq);
    EXPECT_EQ(a.Rule->ItuZone, c.itu);
    EXPECT_EQ(a.Rule->Continent, c.continent);
  }
}

TEST(CountryRules, PositionTimeAndEntityFieldsAreKept) {
  const CountryRules& rules = Rules();
  // Guards the fixed indexes used further down; entities keep the order of the file, and index 3
  // has to be the Vienna one.
  ASSERT_EQ(rules.Entities.size(), 5u);
  const CountryAnswer kh6 = ResolveCall(rules, "KH6XYZ");
  ASSERT_NE(kh6.Rule, nullptr);
  EXPECT_DOUBLE_EQ(kh6.Rule->Latitude, 21.12);
  EXPECT_DOUBLE_EQ(kh6.Rule->EastLongitude, -157.48);  // the file counts west positive
  // Only the longitude changes sign. The offset stays as the file gives it, positive for places
  // west of Greenwich: 10.0 from the ~10.0~ of KH6, and 5.0 for K2AA from its entity line.
  EXPECT_DOUBLE_EQ(kh6.Rule->UtcOffset, 10.0);
  const CountryAnswer k = ResolveCall(rules, "K2AA");
  EXPECT_DOUBLE_EQ(k.Rule->EastLongitude, -91.87);
  EXPECT_DOUBLE_EQ(k.Rule->UtcOffset, 5.0);
  const CountryEntity& vienna = rules.Entities[3];
  EXPECT_EQ(vienna.MainPrefix, "4U1V");
  EXPECT_TRUE(vienna.WaeOnly);
  EXPECT_FALSE(rules.Entities[0].WaeOnly);
  // Each rule remembers the line it is written on, lists over several
  // lines included.
  EXPECT_EQ(ResolveCall(rules, "K1ABC").Rule->Line, 6);
  EXPECT_EQ(ResolveCall(rules, "KL7AA").Rule->Line, 7);
  // The text names both the rule and the part of the call that led to it. Here PA comes from the
  // location behind the stroke, not from DL1ABC.
  EXPECT_EQ(DescribeRule(rules, ResolveCall(rules, "DL1ABC/PA")),
            "longest prefix PA of PA, the location of DL1ABC/PA (cty_rules.dat line 2)");
  // K1ABC/P is not listed itself, so the text also says that the suffix was dropped to reach the
  // exact call.
  EXPECT_EQ(DescribeRule(rules, ResolveCall(rules, "K1ABC/P")),
            "exact call =K1ABC(4)[7] (K1ABC/P without its suffix) (cty_rules.dat line 6)");
}

TEST(CountryRules, TheCsvFormIsRecognisedByItsContent) {
  // The text begins with a UTF-8 byte order mark and has CRLF line ends, and neither may end up in
  // the first main prefix or the last list item. The name passed in ends in .dat, so the form
  // can't be taken from it.
  const std::string csv =
      "\xEF\xBB\xBFPA,Netherlands,263,EU,14,27,52.28,-5.47,-1.0,PA PB =PA0ABC/P;\r\n"
      "*4U1V,Vienna Intl Ctr,206,EU,15,28,48.20,-16.30,-1.0,=4U1A =4U1VIC;\r\n"
      "K,United States of America,291,NA,5,8,37.60,91.87,5.0,K KH6(31)[61] =K1ABC(4)[7];\r\n";
  const CountryRules rules = ParseCountryRules(csv, "named.dat");
  ASSERT_EQ(rules.Entities.size(), 3u);
  // The star before 4U1V in the first field sets this flag.
  EXPECT_TRUE(rules.Entities[1].WaeOnly);
  // Overrides work as in the other form: KH6(31) gives zone 31 instead of the 5 of its entity, and
  // =K1ABC(4) gives 4.
  const struct {
    const char* call;
    RuleKind kind;
    const char* entity;
    int cq;
  } cases[] = {
      {"PB2X", RuleKind::Prefix, "Netherlands", 14},
      {"PA0ABC/P", RuleKind::ExactCall, "Netherlands", 14},
      {"4U1A", RuleKind::ExactCall, "Vienna Intl Ctr", 15},
      {"KH6AA", RuleKind::Prefix, "United States of America", 31},
      {"K1ABC", RuleKind::ExactCall, "United States of America", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const CountryAnswer a = ResolveCall(rules, c.call);
    EXPECT_EQ(a.Kind, c.kind);
    ASSERT_NE(a.Rule, nullptr);
    EXPECT_EQ(rules.Entities[a.Rule->Entity].Name, c.entity);
    EXPECT_EQ(a.Rule->CqZone, c.cq);
  }
}

TEST(CountryRules, DamagedFilesNameTheFileAndLine) {
  const std::string entity = "Netherlands: 14: 27: EU: 52.28: -5.47: -1.0: PA:\n";
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {entity + "    PA,PB(14;\n", "x.dat:2: unclosed override in \"PB(14\""},
      {entity + "    PA,PB(99x);\n", "x.dat:2: bad override in \"PB(99x)\""},
      {entity + "    PA,PB<52.1>;\n", "x.dat:2: bad override in \"PB<52.1>\""},
      {entity + "    PA,PB\n", "x.dat:2: prefix list line does not end with ',' or ';'"},
      {entity + "    PA,PB,\n", "x.dat:2: file ends inside a prefix list (missing ';')"},
      {entity + "    PA,=(5);\n", "x.dat:2: item \"=(5)\" has no prefix or call"},
      {entity + "    PA; PB\n", "x.dat:2: text after the ';' of a prefix list"},
      {"Netherlands: 14: 27: XX: 52.28: -5.47: -1.0: PA:\n    PA;\n", "x.dat:1: bad continent \"XX\""},
      {"    PA;\n", "x.dat:1: not a country file"},
      {"just some text\n", "x.dat:1: not a country file"},
      {"", "x.dat:1: not a country file"},
      {"PA,Netherlands,263,EU,14,27,52.28,-5.47,-1.0,PA;\nPB,Broken,1,EU,14,27;\n",
       "x.dat:2: expected 10 comma-separated fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseCountryRules(c.text, "x.dat");
      ADD_FAILURE() << "no error";
    } catch (const CountryRulesError& e) {
      // The message has to begin with the expected text, so file name and line number are compared
      // too.
      EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << e.message;
    }
  }
}

TEST(CountryRules, APrefixGivenTwiceKeepsItsFirstRule) {
  // PA and =PA1X are listed under both entities. PA2AA gets zone 10 from the first PA and not 20
  // from the second, and PB2AA shows that the second entity keeps the keys it does not share.
  const CountryRules rules = ParseCountryRules(
      "First: 14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA(10),=PA1X;\n"
      "Second: 15: 28: EU: 48.20: -16.30: -1.0: PB:\n    PA(20),PB,=PA1X;\n",
      "twice.dat");
  EXPECT_EQ(ResolveCall(rules, "PA2AA").Rule->CqZone, 10);
  EXPECT_EQ(rules.Entities[ResolveCall(rules, "PA1X").Rule->Entity].Name, "First");
  EXPECT_EQ(rules.Entities[ResolveCall(rules, "PB2AA").Rule->Entity].Name, "Second");
}

// Parsed once like Rules(), from a fixture made for portable and special calls.
const CountryRules& CallRules() {
  static const CountryRules rules = ParseCountryRules(Fixture("cty_calls.dat"), "cty_calls.dat");
  return rules;
}

// Each rule of the look-up with the calls that show it; dxcc: with the
// WAE-only entities mapped to their DXCC entity.
TEST(CountryRules, TheRulesOfPortableAndSpecialCalls) {
  // Several rows are there for the order of the rules. KH2BD/6 with its digit replaced would be
  // KH6BD, which is Hawaii, so the possession rule has to act first and look up K6. KG4AB/P has
  // two letters after KG4 only when /P is dropped before they are counted. /MM and /AM decide
  // wherever they stand among the suffixes. A single letter behind the stroke is a location only
  // if it is listed: F is, X is not.
  const struct {
    const char* rule;
    const char* call;
    bool dxcc;
    RuleKind kind;
    const char* entity;  // "" for none
    const char* item;    // the deciding item
    const char* also;    // the other entity of an ambiguous key, "" for none
  } cases[] = {
      {"an exact call, on the whole call", "KG4ABD", false, RuleKind::ExactCall, "United States of America",
       "=KG4ABD", ""},
      {"Guantanamo: KG4 and two letters", "KG4AB", false, RuleKind::Prefix, "Guantanamo Bay", "KG4", ""},
      {"Guantanamo: not with three letters", "KG4ABC", false, RuleKind::Prefix, "United States of America", "K", ""},
      {"Guantanamo: not with one letter", "KG4A", false, RuleKind::Prefix, "United States of America", "K", ""},
      {"Guantanamo: portable", "KG4AB/P", false, RuleKind::Prefix, "Guantanamo Bay", "KG4", ""},
      {"/MM alone", "K1ABC/MM", false, RuleKind::Mobile, "", "", ""},
      {"/MM before another suffix", "K1ABC/MM/P", false, RuleKind::Mobile, "", "", ""},
      {"/AM after a location", "DL/K1ABC/AM", false, RuleKind::Mobile, "", "", ""},
      {"the usual suffixes are dropped", "F1ABC/P", false, RuleKind::Prefix, "France", "F", ""},
      {"/M is no country of its own", "F1ABC/M", false, RuleKind::Prefix, "France", "F", ""},
      {"/QRP", "DL1ABC/QRP", false, RuleKind::Prefix, "Fed. Rep. of Germany", "DL", ""},
      {"/LH", "GM3ABC/LH", false, RuleKind::Prefix, "Scotland", "GM", ""},
      {"a word that is no prefix: /YOTA", "ET3AB/YOTA", false, RuleKind::Prefix, "Ethiopia", "ET", ""},
      {"a word that is no prefix: /QRO", "K1ABC/QRO", false, RuleKind::Prefix, "United States of America", "K", ""},
      {"a single letter that is no prefix", "DL1ABC/X", false, RuleKind::Prefix, "Fed. Rep. of Germany", "DL", ""},
      {"a single letter that is a prefix", "DL1ABC/F", false, RuleKind::Prefix, "France", "F", ""},
      {"the location after the call", "DL1ABC/VE", false, RuleKind::Prefix, "Canada", "VE", ""},
      {"the location before the call", "VE/DL1ABC", false, RuleKind::Prefix, "Canada", "VE", ""},
      {"a location with a digit, the shorter side", "DL1ABC/VE3", false, RuleKind::Prefix, "Canada", "VE", ""},
      {"the listed side even when longer", "KH6/W1A", false, RuleKind::Prefix, "Hawaii", "KH6", ""},
      {"/digit changes the call area", "K1ABC/6", false, RuleKind::Prefix, "United States of America", "K6(3)[6]",
       ""},
      {"/digit of a possession: Guam", "KH2BD/6", false, RuleKind::Prefix, "United States of America", "K6(3)[6]",
       ""},
      {"/digit of a possession: Hawaii", "NH6XY/4", false, RuleKind::Prefix, "United States of America", "K", ""},
      {"/digit of a possession: Alaska", "KL7AA/1", false, RuleKind::Prefix, "United States of America", "K", ""},
      {"/digit of a possession: Puerto Rico", "WP4ABC/2", false, RuleKind::Prefix, "United States of America", "K",
       ""},
      {"a possession without a digit after it", "KH2BD", false, RuleKind::Prefix, "Guam", "KH2", ""},
      {"KL with another digit is no possession form", "AL1A/5", false, RuleKind::Prefix, "Alaska", "AL", ""},
      {"an unlisted area prefix: the series around it", "JD1BNN/3", false, RuleKind::Prefix, "Japan", "JA", ""},
      {"an area change to the home area", "JD1BNN/1", false, RuleKind::Prefix, "Ogasawara", "JD1", ""},
      {"an unlisted area prefix, no series above it: home", "VY2ABC/3", false, RuleKind::Prefix, "Canada", "VY2", ""},
      {"a VE area change", "VE3ABC/2", false, RuleKind::Prefix, "Canada", "VE", ""},
      {"a listed area prefix", "JH1ABC/6", false, RuleKind::Prefix, "Japan", "JH", ""},
      {"a WAE entity as the file gives it", "IT9ABC", false, RuleKind::Prefix, "Sicily", "IT9", ""},
      {"--dxcc: its DXCC entity", "IT9ABC", true, RuleKind::Prefix, "Italy", "I", ""},
      {"--dxcc: portable in it", "IW9XYZ/P", true, RuleKind::Prefix, "Italy", "I", ""},
      {"a key listed under two entities", "GB2ELH", false, RuleKind::ExactCall, "Scotland", "=GB2ELH",
       "Shetland Islands"},
      {"--dxcc: the twin is the WAE entity", "GB2ELH", true, RuleKind::ExactCall, "Scotland", "=GB2ELH", ""},
      {"--dxcc: a WAE entity's only key", "GB2ZET", true, RuleKind::None, "", "", ""},
  };
  const CountryRules& rules = CallRules();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + c.call + (c.dxcc ? " --dxcc" : ""));
    const CountryAnswer a = ResolveCall(rules, c.call, c.dxcc);
    EXPECT_EQ(a.Kind, c.kind) << DescribeRule(rules, a);
    // Mobile and unknown calls end here, before a rule is read.
    if (*c.entity == '\0') {
      EXPECT_EQ(a.Rule, nullptr);
      continue;
    }
    ASSERT_NE(a.Rule, nullptr);
    EXPECT_EQ(rules.Entities[a.Rule->Entity].Name, c.entity) << DescribeRule(rules, a);
    EXPECT_EQ(a.Rule->Item, c.item);
    // Also is null unless the key is listed under a second entity. For GB2ELH it leads to Shetland
    // Islands, and with dxcc it is null again, since that entity is a WAE one.
    EXPECT_EQ(a.Also ? rules.Entities[a.Also->Entity].Name : "", c.also);
  }
}

// The series on both sides of an unlisted area prefix must be one
// entity's; where they are not, or one side has none, the home call's
// entity stands.
TEST(CountryRules, AnAreaChangeStaysInTheEntityOfTheSeriesAroundIt) {
  // JD1BNN/3 becomes JD3BNN, which has no listed prefix, so the neighbours of JD decide. With JA
  // and JE both under Japan the answer is Japan. In the case with JG, the next series after JD is
  // JE of the other entity; going on to JG would find Japan on both sides and give the wrong
  // answer. The last case shows that /P before the digit does not get in the way.
  const struct {
    const char* file;  // the entities after Ogasawara
    const char* call;
    const char* entity;
  } cases[] = {
      {"Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    JA,JE;\n", "JD1BNN/3", "Japan"},
      {"Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    JA;\n"
       "Other: 25: 45: AS: 36.40: -138.38: -9.0: JE:\n    JE;\n",
       "JD1BNN/3", "Ogasawara"},
      {"Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    JA;\n", "JD1BNN/3", "Ogasawara"},
      {"Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    JE;\n", "JD1BNN/3", "Ogasawara"},
      // The series next to it, not the first listed one further on.
      {"Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    JA,JG;\n"
       "Other: 25: 45: AS: 36.40: -138.38: -9.0: JE:\n    JE;\n",
       "JD1BNN/3", "Ogasawara"},
      {"Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    JA,JE;\n", "JD1BNN/P/3", "Japan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " in\n" + c.file);
    // Ogasawara comes first in each text and lists JD1 alone, which leaves JD3 unlisted. The rules
    // are built anew for each case and live as long as the answer taken from them.
    const CountryRules rules = ParseCountryRules(
        std::string("Ogasawara: 27: 45: AS: 27.05: -142.20: -9.0: JD/o:\n    JD1;\n") + c.file, "series.dat");
    const CountryAnswer a = ResolveCall(rules, c.call);
    ASSERT_NE(a.Rule, nullptr) << DescribeRule(rules, a);
    EXPECT_EQ(rules.Entities[a.Rule->Entity].Name, c.entity) << DescribeRule(rules, a);
  }
}

TEST(CountryRules, TheDescriptionSaysWhichRuleDecided) {
  const CountryRules& rules = CallRules();
  // The texts are compared in full, with line numbers of cty_calls.dat in them, so adding or
  // removing a line in that fixture means changing the numbers here. What follows a semicolon
  // tells why the plain look-up was not enough: KG4ABC has three letters after KG4 and falls to K,
  // and VY3ABC has no listed prefix, so VY2 of the home call stands.
  const struct {
    const char* call;
    bool dxcc;
    const char* text;
  } cases[] = {
      {"KG4ABC", false,
       "longest prefix K of KG4ABC (cty_calls.dat line 18); KG4 is Guantanamo Bay only with two letters after it"},
      {"KH2BD/6", false,
       "longest prefix K6(3)[6] of K6, the location of KH2BD/6 (cty_calls.dat line 19); a US possession's call in a "
       "call area is the United States"},
      {"JD1BNN/3", false,
       "series JA around JD3BNN, the location of JD1BNN/3 (cty_calls.dat line 14); JD3BNN has no listed prefix; "
       "the series JA and JE around it are Japan's"},
      {"VY2ABC/3", false,
       "longest prefix VY2 of VY2ABC, the location of VY2ABC/3 (cty_calls.dat line 32); VY3ABC has no listed "
       "prefix: the home call's entity stands"},
      {"IT9ABC", true,
       "longest prefix I of IT9ABC (cty_calls.dat line 10); the WAE entity of IT9 counts as its DXCC entity"},
      {"GB2ELH", false,
       "exact call =GB2ELH (cty_calls.dat line 2); ambiguous: also listed under Shetland Islands (cty_calls.dat line "
       "4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The answer is made with the dxcc value of the case, and DescribeRule gets no such argument,
    // so the note about the WAE entity has to come from the answer itself.
    EXPECT_EQ(DescribeRule(rules, ResolveCall(rules, c.call, c.dxcc)), c.text);
  }
}

}  // namespace
