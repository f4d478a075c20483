// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/country_diff.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/scratch_dir.h"

namespace {

// Runs the diff command inside the test process, with string streams as its output and error
// channels, and checks exit status, report and error text. The tests create a scratch folder,
// write small country files there and pass them to Diff by relative name. One test compares a
// whole report, which fixes wording, order and counts together; the other gives wrong arguments
// and unusable files and compares the start of the message.
const std::string kFixtures = std::string(MRDN_FIXTURES) + "/tools/";

struct Result {
  int status;
  std::string out, err;
};

// Copies the text out of both streams once RunDiff has returned, so the result does not depend on
// them.
Result Diff(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = tools::RunDiff(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Diff, ARenamedEntityIsOneEntityAndEachKeyIsReportedOnce) {
  testsupport::ScratchDir dir;
  // The Netherlands renamed, PC dropped and PD new; Japan's position moved
  // south; KG4 moved from its own entity to the United States.
  testsupport::WriteFile("old.dat",
                         "Netherlands:              14:  27:  EU:   52.28:    -5.47:    -1.0:  PA:\n"
                         "    PA,PB,PC,=PA0XX;\n"
                         "Japan:                    25:  45:  AS:   36.40:  -138.38:    -9.0:  JA:\n"
                         "    JA,7J;\n"
                         "Guantanamo Bay:           08:  11:  NA:   20.00:    75.00:     5.0:  KG4:\n"
                         "    KG4;\n"
                         "United States of America: 05:  08:  NA:   37.60:    91.87:     5.0:  K:\n"
                         "    K,W;\n");
  testsupport::WriteFile("new.dat",
                         "The Netherlands:          14:  27:  EU:   52.28:    -5.47:    -1.0:  PA:\n"
                         "    PA,PB,PD,=PA0XX(15);\n"
                         "Japan:                    25:  45:  AS:   35.00:  -138.38:    -9.0:  JA:\n"
                         "    JA,7J;\n"
                         "United States of America: 05:  08:  NA:   37.60:    91.87:     5.0:  K:\n"
                         "    K,W,KG4;\n"
                         "Bouvet:                   38:  67:  AF:  -54.42:    -3.38:    -1.0:  3Y/b:\n"
                         "    3Y;\n");
  // Six calls count here: the # line and the blank line are skipped, and pa3xyz counts although it
  // is in lower case.
  testsupport::WriteFile("calls.txt", "# my log\npa3xyz\nPC1ABC\nPA0XX\nKG4AB\nW1AW\n\nJA1ABC\n");
  const Result r = Diff({"old.dat", "new.dat", "--calls", "calls.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Keys follow the order of the new file, with removed ones last. PA and PB get no line, since a
  // new name under the same main prefix is a rename and not a move. Japan's latitude goes from
  // 36.40 to 35.00, which turns PM96EJ into PM95EA for both JA and 7J. pa3xyz and JA1ABC are not
  // listed as changed, because a new name or locator alone alters neither entity nor zones.
  EXPECT_EQ(r.out,
            "entity renamed: PA Netherlands -> The Netherlands\n"
            "entity added:   3Y/b Bouvet\n"
            "entity removed: KG4 Guantanamo Bay\n"
            "added:   PD The Netherlands, EU-14, ITU 27, JO22RG\n"
            "changed: =PA0XX The Netherlands: EU-14, ITU 27, JO22RG -> EU-15, ITU 27, JO22RG\n"
            "changed: JA Japan: AS-25, ITU 45, PM96EJ -> AS-25, ITU 45, PM95EA\n"
            "changed: 7J Japan: AS-25, ITU 45, PM96EJ -> AS-25, ITU 45, PM95EA\n"
            "moved:   KG4 Guantanamo Bay -> United States of America\n"
            "added:   3Y Bouvet, AF-38, ITU 67, JD15QN\n"
            "removed: PC Netherlands\n"
            "1 entities added, 1 removed, 1 renamed; 2 prefixes and calls added, 1 removed, 1 moved, 3 changed\n"
            "your call PC1ABC: Netherlands, EU-14, ITU 27 -> (none)\n"
            "your call PA0XX: Netherlands, EU-14, ITU 27 -> The Netherlands, EU-15, ITU 27\n"
            "your call KG4AB: Guantanamo Bay, NA-08, ITU 11 -> United States of America, NA-05, ITU 8\n"
            "3 of your 6 calls change entity or zones\n");
  // The same file twice: nothing changes.
  const Result same = Diff({"new.dat", "new.dat"});
  EXPECT_EQ(same.status, 0);
  // The totals are printed even when they are zero, and without --calls no line about calls
  // follows them.
  EXPECT_EQ(same.out,
            "0 entities added, 0 removed, 0 renamed; 0 prefixes and calls added, 0 removed, 0 moved, 0 changed\n");
}

TEST(Diff, UsageAndFilesThatCannotBeRead) {
  testsupport::ScratchDir dir;
  testsupport::WriteFile("bad.dat", "no country file\n");
  const std::string before = kFixtures + "cty_before.dat", after = kFixtures + "cty_after.dat";
  // Status 2 stands for wrong arguments, 1 for a file that cannot be used.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // the start of the message
  } cases[] = {
      {{before}, 2, "mrdn-prefix: diff: give the old and the new country file\n"},
      {{before, after, after}, 2, "mrdn-prefix: diff: give the old and the new country file\n"},
      {{before, after, "--calls"}, 2, "mrdn-prefix: diff: option --calls needs a value\n"},
      {{"missing.dat", after}, 1, "mrdn-prefix: diff: missing.dat: no such file\n"},
      {{before, "."}, 1, "mrdn-prefix: diff: . is a folder, not a country file\n"},
      {{before, "bad.dat"}, 1, "mrdn-prefix: diff: bad.dat:1: not a country file"},
      {{before, after, "--calls", "none.txt"}, 1, "mrdn-prefix: diff: cannot open none.txt: "},
      {{"--help"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = Diff(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    // In the none.txt case both country files are good, so the calls must be read before the first
    // report line goes out; otherwise a failed run would leave output that looks complete.
    if (c.status == 1) {
      EXPECT_EQ(r.out, "") << "a half report";
    }
  }
}

}  // namespace
