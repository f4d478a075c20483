// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's command line and the files it writes: refusals of what is not
// a prefix file, bounds on what it reads, update keeping the user's work,
// the CSV round trip and country names from UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "tests/support/record_image.h"
#include "tests/support/scratch_dir.h"
#include "tools/prefix_tool.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The trailing slash lets a test append a bare file name to it.
const std::string kFixtures = std::string(MRDN_FIXTURES) + "/tools/";

// Drives the tool in process: arguments go in as a vector, and the exit status, both output
// streams and the files left on disk are what the tests judge. The tests name their files without
// a folder, so they need a current directory of their own to write in.
class Cli : public ::testing::Test {
 protected:
  // Empties both streams first, so out_ and err_ hold the output of the last run and no other. A
  // test that needs the text of an earlier run must copy it before calling Run again.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return tools::RunPrefixTool(args, out_, err_);
  }
  // GoogleTest builds a new fixture object for each test, so each test gets its own scratch
  // directory and no list carries over into the next.
  testsupport::ScratchDir scratch_;
  std::ostringstream out_, err_;
};

using testsupport::RecordImage;

// The records of meridan.prf.imported, without the line that pairs it with
// its list.
std::string ImportedRecords(const std::string& name = "meridan.prf.imported") {
  // The pair line follows the records, so the search runs from the end and cuts there. A missing
  // line is reported with EXPECT, since ASSERT cannot be used in a function that returns a value;
  // the whole file is then returned.
  const std::string bytes = ReadFile(name);
  const size_t line = bytes.rfind("pair list=");
  EXPECT_NE(line, std::string::npos) << name << " has no pair line";
  return line == std::string::npos ? bytes : bytes.substr(0, line);
}

// Help is asked for with a command and nothing else, so it must be answered before a missing
// country file or list can count as an error.
TEST_F(Cli, HelpAtEveryLevelGoesToStandardOutputWithStatusZero) {
  for (const char* word : {"import", "update", "export-csv", "import-csv", "index", "check"}) {
    for (const char* help : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(word) + " " + help);
      EXPECT_EQ(Run({word, help}), 0);
      // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
      // "begins with". The same idiom serves for the messages in the tests below.
      EXPECT_EQ(out_.str().rfind("usage: mrdn-prefix " + std::string(word), 0), 0u) << out_.str();
      EXPECT_EQ(err_.str(), "");
    }
  }
  ASSERT_EQ(Run({"--help"}), 0);
  // The two spaces in front and the one behind pin each word to an indented command entry: "
  // import " is not found in the line for import-csv, so each command needs an entry of its own.
  for (const char* word :
       {"import ", "update ", "export-csv ", "import-csv ", "index ", "check ", "lookup ", "distance ", "map "})
    EXPECT_NE(out_.str().find(std::string("  ") + word), std::string::npos) << word;
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "mrdn-prefix 1.0.0\n");
}

// Status 2 stands for a command line that makes no sense; the later tests expect 1 when the
// command line is fine but the work fails.
TEST_F(Cli, WrongUsageIsStatusTwoAndNamesTheProblem) {
  // No a.dat or b.dat exists here, so these rows also hold the tool to judging its arguments
  // before it opens a file: otherwise the first three would complain of a missing file and not of
  // the usage.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"import", "a.dat", "--colour"}, "mrdn-prefix: unknown option --colour for import\n"},
      {{"import", "a.dat", "--out"}, "mrdn-prefix: --out needs a value\n"},
      {{"import", "a.dat", "b.dat"}, "mrdn-prefix: too many arguments for import: b.dat\n"},
      {{"update"}, "mrdn-prefix: update needs a country file (cty.dat or cty.csv)\n"},
      {{"index", "--force"}, "mrdn-prefix: unknown option --force for index\n"},
      {{"--frobnicate"}, "mrdn-prefix: unknown option --frobnicate\n"},
      {{"frobnicate"}, "mrdn-prefix: unknown command frobnicate\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(Run(c.args), 2);
    // Compares the beginning alone, which leaves the tool free to print more after the line that
    // names the problem.
    EXPECT_EQ(err_.str().rfind(c.says, 0), 0u) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(Cli, OptionsTakeTheirValueEitherWayAndDoubleDashEndsThem) {
  // A name with a leading dash would be taken for an option; the "--" in both runs makes it a file
  // name.
  fs::copy_file(kFixtures + "cty_small.dat", "-odd.dat");
  ASSERT_EQ(Run({"import", "--literal", "--out=a.prf", "--", "-odd.dat"}), 0) << err_.str();
  ASSERT_EQ(Run({"import", "--out", "b.prf", "--literal", "--", "-odd.dat"}), 0) << err_.str();
  EXPECT_EQ(ReadFile("a.prf"), ReadFile("b.prf"));
  // Each prefix becomes one record of 46 bytes, and the small fixture yields 21 of them, so the
  // list is 966 bytes long.
  EXPECT_EQ(ReadFile("a.prf").size(), 21u * 46);
}

// Both files carry the other format's extension: small.csv holds the text of cty_small.dat,
// small.dat a line of CSV. A choice made by extension would fail on each of them.
TEST_F(Cli, TheFormatIsToldByTheContentNotTheName) {
  fs::copy_file(kFixtures + "cty_small.dat", "small.csv");
  WriteFile("small.dat", "PA,Netherlands,263,EU,14,27,52.28,-5.47,-1.0,PA PB;\n");
  ASSERT_EQ(Run({"import", "small.csv", "--out", "a.prf", "--literal"}), 0) << err_.str();
  EXPECT_EQ(ReadFile("a.prf").size(), 21u * 46);
  ASSERT_EQ(Run({"import", "small.dat", "--out", "b.prf", "--literal"}), 0) << err_.str();
  // One CSV line gives a record for each prefix in its last field, PA and PB. Continent and CQ
  // zone join to EU-14. Longitude counts west as positive, so -5.47 is 5.47 east; with latitude
  // 52.28 that is square JO22, and 1.47 * 12 = 17 and 0.28 * 24 = 6 give the letters R and G.
  EXPECT_EQ(ReadFile("b.prf"), RecordImage("PA", "Netherlands", "EU-14", "27", "", "", "JO22RG") +
                                   RecordImage("PB", "Netherlands", "EU-14", "27", "", "", "JO22RG"));
}

TEST_F(Cli, StandardInputAndOutputStandForFiles) {
  std::istringstream in(ReadFile(kFixtures + "cty_small.dat"));
  tools::SetStandardInput(&in);
  // EXPECT and not ASSERT, because the next line must run even after a failure: the tool holds a
  // pointer to the local stream, which would dangle once the test returns.
  EXPECT_EQ(Run({"import", "-", "--out", "-", "--literal"}), 0) << err_.str();
  tools::SetStandardInput(nullptr);
  // Copied now, because the next Run empties out_; the copy is also what the CSV round trip is
  // compared with at the end.
  const std::string list = out_.str();
  EXPECT_EQ(list.size(), 21u * 46);
  // With the list itself on standard output, the summary has to go to standard error, or it would
  // end up among the records.
  EXPECT_NE(err_.str().find("21 prefix records from 5 entities of standard input"), std::string::npos);

  WriteFile("meridan.prf", list);
  // No list is named, so the command falls back to meridan.prf in the current directory.
  ASSERT_EQ(Run({"export-csv", "--out", "-"}), 0) << err_.str();
  std::istringstream csv(out_.str());
  tools::SetStandardInput(&csv);
  EXPECT_EQ(Run({"import-csv", "-", "--out=-"}), 0) << err_.str();
  tools::SetStandardInput(nullptr);
  EXPECT_EQ(out_.str(), list);
}

// Issue 10, hole 7.
TEST_F(Cli, ImportRefusesWhatIsNoRegularFileAndAsksBeforeReplacingAList) {
  const std::string fixture = kFixtures + "cty_small.dat";
  // Three targets that are not regular files. The link points to a real file with known content,
  // so that a write through the link would show.
  ASSERT_EQ(::mkfifo("fifo.prf", 0600), 0);
  WriteFile("elsewhere.prf", "the user's own list");
  fs::create_symlink("elsewhere.prf", "link.prf");
  fs::create_directory("folder.prf");
  const struct {
    const char* target;
    const char* says;
  } cases[] = {
      {"fifo.prf", "mrdn-prefix: fifo.prf is a FIFO, not a file; it is left as it is\n"},
      {"link.prf", "mrdn-prefix: link.prf is a symbolic link, not a file; it is left as it is\n"},
      {"folder.prf", "mrdn-prefix: folder.prf is a directory, not a file; it is left as it is\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // --force agrees to replacing a list, not to replacing another kind of file, so the refusal
    // must be the same with it and without it.
    for (bool force : {false, true}) {
      std::vector<std::string> args = {"import", fixture, "--out", c.target};
      if (force) args.push_back("--force");
      EXPECT_EQ(Run(args), 1);
      EXPECT_EQ(err_.str(), c.says);
    }
  }
  struct stat st;
  // lstat looks at the name itself and does not follow a link, so it shows what stands there now.
  ASSERT_EQ(::lstat("fifo.prf", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fs::is_symlink("link.prf"));
  // The link may still be there although the tool wrote through it; the content of its target
  // rules that out.
  EXPECT_EQ(ReadFile("elsewhere.prf"), "the user's own list");

  // A regular file may be replaced, but not without --force. Its content need not be a valid list
  // for it to be protected.
  WriteFile("meridan.prf", "the user's own list");
  EXPECT_EQ(Run({"import", fixture}), 1);
  EXPECT_NE(err_.str().find("meridan.prf already holds a prefix list: --force replaces it"), std::string::npos);
  EXPECT_EQ(ReadFile("meridan.prf"), "the user's own list");
  ASSERT_EQ(Run({"import", fixture, "--force", "--literal"}), 0) << err_.str();
  EXPECT_EQ(ReadFile("meridan.prf").size(), 21u * 46);
  // The replaced bytes move to .bak, the imported state records the same entries as the new list,
  // and the working file .new is gone once the import is done.
  EXPECT_EQ(ReadFile("meridan.prf.bak"), "the user's own list");
  EXPECT_EQ(ImportedRecords(), ReadFile("meridan.prf"));
  EXPECT_FALSE(fs::exists("meridan.prf.new"));
}

TEST_F(Cli, AReplacementThatFailsKeepsTheOldListWhole) {
  WriteFile("meridan.prf", "the user's own list");
  // The new list is written as meridan.prf.new and then renamed over the old one. Failing that
  // rename stops the import at its last step, when all the new bytes are already on disk.
  dos::InjectFault(dos::Op::Rename, EIO, 0, 1, "meridan.prf.new");
  EXPECT_EQ(Run({"import", kFixtures + "cty_small.dat", "--force"}), 1);
  // Cleared straight after the run, so that the fault cannot reach the file work that follows.
  dos::ClearFaults();
  EXPECT_EQ(err_.str(), "mrdn-prefix: cannot replace meridan.prf (run-time error 57)\n");
  EXPECT_EQ(ReadFile("meridan.prf"), "the user's own list");
  EXPECT_FALSE(fs::exists("meridan.prf.new"));
  // There was no imported state before, so none may remain: a state without its list would
  // describe an import that did not take place.
  EXPECT_FALSE(fs::exists("meridan.prf.imported"));
}

// With a pair there, a list that cannot be replaced leaves the list and its
// imported state as they were, whichever command it was (import puts the
// state back from its .bak, update from what it read).
TEST_F(Cli, AFailedReplacementKeepsTheListAndItsState) {
  // Makes the pair of list and state that both failing commands must leave as it is.
  ASSERT_EQ(Run({"import", kFixtures + "cty_small.dat"}), 0) << err_.str();
  const std::string list = ReadFile("meridan.prf"), state = ReadFile("meridan.prf.imported");
  const std::vector<std::string> commands[] = {{"import", kFixtures + "cty_small.dat", "--force", "--literal"},
                                               {"update", kFixtures + "cty_small.dat", "--literal"}};
  // Both commands start from the same pair, because the first is expected to change nothing; if it
  // did, the second pass would fail on the same comparisons.
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    dos::InjectFault(dos::Op::Rename, EIO, 0, 1, "meridan.prf.new");
    EXPECT_EQ(Run(args), 1);
    dos::ClearFaults();
    EXPECT_EQ(err_.str(), "mrdn-prefix: cannot replace meridan.prf (run-time error 57)\n");
    EXPECT_EQ(ReadFile("meridan.prf"), list);
    EXPECT_EQ(ReadFile("meridan.prf.imported"), state);
  }
}

// Issue 10, hole 8.
TEST_F(Cli, EndlessOrHugeInputEndsWithAMessage) {
  WriteFile("long.dat", std::string(3u << 20, 'A'));
  EXPECT_EQ(Run({"import", "long.dat"}), 1);
  EXPECT_EQ(err_.str(),
            "mrdn-prefix: long.dat:1: a line longer than 1048576 bytes: not a country file\n"
            "mrdn-prefix: meridan.prf is left as it was\n");
  std::string lines;
  // 17 * 1048576 / 64 = 278528 lines of 64 bytes make 17 MiB. Each line is far below the line
  // limit, so it is the 16 MiB limit on the whole file that must stop the reading.
  for (int i = 0; i < (17 << 20) / 64; ++i) lines += std::string(63, ' ') + "\n";
  WriteFile("huge.dat", lines);
  EXPECT_EQ(Run({"import", "huge.dat"}), 1);
  EXPECT_EQ(err_.str().rfind("mrdn-prefix: huge.dat is larger than 16 MiB: not a country file\n", 0), 0u)
      << err_.str();

  // A FIFO that never ends, as /dev/zero would be.
  ASSERT_EQ(::mkfifo("endless", 0600), 0);
  ::signal(SIGPIPE, SIG_IGN);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a thread of its
  // own beside the tool.
  std::thread feeder([] {
    const int fd = ::open("endless", O_WRONLY);
    const std::string zeros(65536, '\0');
    // Ends when the tool closes its end: write then fails with EPIPE. SIGPIPE is ignored above, as
    // it would otherwise kill the whole test program at this point.
    while (fd >= 0 && ::write(fd, zeros.data(), zeros.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  });
  // EXPECT keeps the test going to the join. An ASSERT that failed here would return with the
  // thread still joinable, and its destructor would end the program.
  EXPECT_EQ(Run({"import", "endless"}), 1);
  feeder.join();
  // The zeros hold no newline, so the line limit stops the reading after about 1 MiB and the total
  // never matters.
  EXPECT_EQ(err_.str().rfind("mrdn-prefix: endless:1: a line longer than", 0), 0u) << err_.str();
  EXPECT_FALSE(fs::exists("meridan.prf"));
}

// Issue 10, hole 13.
TEST_F(Cli, ControlBytesInACountryFileAreShownVisibly) {
  // text is a std::string and the NUL is added as a single character, because a string literal
  // with a NUL inside would be cut there when converted.
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {std::string("Nether") + '\0' + "lands: 14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA;\n",
       "c.dat:1: control byte in the entity name \"Nether\\x00lands\""},
      {std::string("Netherlands: 1") + '\0' + " 4: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA;\n",
       "c.dat:1: bad CQ zone \"1\\x00 4\""},
      {"Netherlands: 14: 27: EU: 52.28: -5.47: -1.0: PA:\n    P\x1bXA;\n",
       "c.dat:2: control byte in the prefix \"P\\x1BXA\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    WriteFile("c.dat", c.text);
    EXPECT_EQ(Run({"import", "c.dat"}), 1);
    // The whole of standard error is compared, so the raw byte cannot slip through next to its
    // visible form. The escape has two capital hex digits, as in \x1B.
    EXPECT_EQ(err_.str(), "mrdn-prefix: " + std::string(c.says) + "\nmrdn-prefix: meridan.prf is left as it was\n");
  }
}

// Issue 10, hole 13, and the messages of issue 12.
TEST_F(Cli, IndexAndCheckNameTheFileThatIsWrong) {
  // A valid list under another name: index must refuse it for its name, since nothing in its
  // content is wrong.
  WriteFile("my.prf", RecordImage("PA", "Netherlands", "EU-14", "27", "", "", "JO22RG"));
  const struct {
    const char* command;
    const char* file;
    const char* says;
  } cases[] = {
      {"index", "my.prf",
       "mrdn-prefix: my.prf: the editor keeps its search file only beside a prefix file named meridan.prf"},
      {"check", "missing.prf", "mrdn-prefix: missing.prf: no such prefix file\n"},
      {"index", "meridan.prf", "mrdn-prefix: meridan.prf: no such prefix file\n"},
      {"check", "-", "mrdn-prefix: the search file lies beside a prefix file in a folder"},
  };
  // Has to run before meridan.prf is made below, because the third row expects that file to be
  // missing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(Run({c.command, c.file}), 1);
    EXPECT_EQ(err_.str().rfind(c.says, 0), 0u) << err_.str();
  }
  fs::copy_file("my.prf", "meridan.prf");
  // The list is in order now, so the complaint must be about the search file's name, which a
  // directory occupies.
  fs::create_directory("meridan.pri");
  EXPECT_EQ(Run({"check"}), 1);
  EXPECT_EQ(err_.str(), "mrdn-prefix: ./meridan.pri is a directory, not a search file\n");
}

// Issue 12: update.
class Update : public Cli {
 protected:
  void SetUp() override {
    // Leaves meridan.prf.imported behind, which the WriteFile below does not touch. So the state
    // still says what was imported while the list says what the user made of it. If this import
    // fails, GoogleTest skips the test body.
    ASSERT_EQ(Run({"import", kFixtures + "cty_before.dat"}), 0) << err_.str();
    // The user's work since: PA renamed, the distance pass run, 7J deleted,
    // a prefix of the user's own added.
    WriteFile("meridan.prf", RecordImage("PA", "Holland", "EU-14", "27", "12", "345", "JO22RG") +
                                 RecordImage("PB", "Netherlands", "EU-14", "27", "12", "345", "JO22RG") +
                                 RecordImage("PC", "Netherlands", "EU-14", "27", "12", "345", "JO22RG") +
                                 RecordImage("JA", "Japan", "AS-25", "45", "40", "9000", "PM96EJ") +
                                 RecordImage("XX", "My own", "EU-01", "1", "", "", "JO00AA"));
  }
  const std::string before_ = kFixtures + "cty_before.dat", after_ = kFixtures + "cty_after.dat";
};

// A value in the list that equals the imported one was left alone and may follow the new country
// file; a value that differs is the user's and stays.
TEST_F(Update, ChangesWhatTheUserLeftAloneAndKeepsTheUsersEdits) {
  const std::string old = ReadFile("meridan.prf");
  ASSERT_EQ(Run({"update", after_}), 0) << err_.str();
  // Azimuth and distance belong to a locator. PB keeps 12 and 345 because its locator is the same;
  // JA moves from PM96EJ to PM95EA, so its 40 and 9000 no longer hold and are blanked.
  EXPECT_EQ(ReadFile("meridan.prf"),
            RecordImage("PA", "Holland", "EU-14", "27", "12", "345", "JO22RG") +              // the user's edit
                RecordImage("PB", "The Netherlands", "EU-14", "27", "12", "345", "JO22RG") +  // same locator
                RecordImage("PC", "Netherlands", "EU-14", "27", "12", "345", "JO22RG") +      // dropped, kept
                RecordImage("JA", "Japan", "AS-25", "45", "", "", "PM95EA") +                 // locator moved
                RecordImage("XX", "My own", "EU-01", "1", "", "", "JO00AA") +
                RecordImage("PD", "The Netherlands", "EU-14", "27", "", "", "JO22RG"));  // new
  // PB and JA are updated, PA is kept, PD is added, PC is dropped by the country file and 7J stays
  // deleted. XX is in none of the counts, as it never came from a country file. The search file
  // has 677 bucket heads and one node for each of the 6 records.
  EXPECT_EQ(out_.str(),
            "kept your edit of PA: Country \"Holland\" (country file: \"The Netherlands\")\n"
            "no longer in the country file, kept (--drop removes them): PC\n"
            "meridan.prf: 2 updated, 1 with your edits kept, 1 added, 1 dropped by the country file, "
            "0 unchanged, 1 you deleted left out\n"
            "meridan.pri: 683 nodes for 6 prefix records\n");
  EXPECT_EQ(ReadFile("meridan.prf.bak"), old);
  // A plain import of the same file under another name supplies the records the state is expected
  // to hold.
  ASSERT_EQ(Run({"import", after_, "--out", "fresh.prf"}), 0);
  // What was imported, and the dropped prefix the list still holds, so
  // that it is listed again and --drop can still remove it.
  EXPECT_EQ(ImportedRecords(),
            ReadFile("fresh.prf") + RecordImage("PC", "Netherlands", "EU-14", "27", "", "", "JO22RG"));
  EXPECT_EQ(Run({"check"}), 0) << out_.str();

  // Again with the same file: nothing left to do.
  ASSERT_EQ(Run({"update", after_}), 0) << err_.str();
  // Skips the lines about PA and PC, which come again. PB, JA and PD now agree with both the state
  // and the country file, which makes the 3 unchanged.
  EXPECT_EQ(out_.str().substr(out_.str().find("meridan.prf:")),
            "meridan.prf: 0 updated, 1 with your edits kept, 0 added, 1 dropped by the country file, "
            "3 unchanged, 1 you deleted left out\n"
            "meridan.pri: 683 nodes for 6 prefix records\n");
}

TEST_F(Update, MergesFieldByFieldYoursWhereYouChangedItTheirsWhereOnlyTheyDid) {
  WriteFile("old.dat", "Netherlands:  14:  27:  EU:   52.28:    -5.47:    -1.0:  PA:\n    PA,PB,PC,PD,PE;\n");
  WriteFile("new.dat", "Netherlands:  15:  28:  EU:   52.28:    -5.47:    -1.0:  PA:\n    PA,PB,PC(14),PD,PE;\n");
  // --force is needed because SetUp left a list here. It also makes old.dat the imported state,
  // the base against which the edits below are measured.
  ASSERT_EQ(Run({"import", "old.dat", "--force"}), 0) << err_.str();
  // Your edits since, each beside what the new country file changes: CQ
  // zone 15 and ITU zone 28 everywhere, but PC stays in CQ zone 14.
  WriteFile("meridan.prf",
            RecordImage("PA", "Holland", "EU-14", "27", "", "", "JO22RG") +               // the name only
                RecordImage("PB", "Netherlands", "EU-15", "27", "", "", "JO22RG") +       // as they did
                RecordImage("PC", "Netherlands", "EU-16", "27", "", "", "JO22RG") +       // a zone they kept
                RecordImage("PD", "Netherlands", "EU-14", "27", "12", "345", "JO22SH") +  // the locator
                RecordImage("PE", "Netherlands", "EU-14", "27", "", "", "JO22RG"));       // nothing
  ASSERT_EQ(Run({"update", "new.dat"}), 0) << err_.str();
  // PB already had the new CQ zone, so it is no edit and just takes ITU zone 28. PC keeps 16,
  // because the country file stays at 14 there and the user alone changed it. PD keeps 12 and 345,
  // which go with the user's own locator.
  EXPECT_EQ(ReadFile("meridan.prf"), RecordImage("PA", "Holland", "EU-15", "28", "", "", "JO22RG") +
                                         RecordImage("PB", "Netherlands", "EU-15", "28", "", "", "JO22RG") +
                                         RecordImage("PC", "Netherlands", "EU-16", "28", "", "", "JO22RG") +
                                         RecordImage("PD", "Netherlands", "EU-15", "28", "12", "345", "JO22SH") +
                                         RecordImage("PE", "Netherlands", "EU-15", "28", "", "", "JO22RG"));
  // A record with at least one kept field counts as kept even if other fields were taken over: PA,
  // PC and PD. PB and PE count as updated.
  EXPECT_EQ(out_.str().substr(0, out_.str().find("meridan.pri")),
            "kept your edit of PA: Country \"Holland\" (country file: \"Netherlands\"); taken from the country "
            "file: CqZone \"EU-15\"; ItuZone \"28\"\n"
            "kept your edit of PC: CqZone \"EU-16\" (country file: \"EU-14\"); taken from the country file: ItuZone "
            "\"28\"\n"
            "kept your edit of PD: Locator \"JO22SH\" (country file: \"JO22RG\"); taken from the country file: "
            "CqZone \"EU-15\"; ItuZone \"28\"\n"
            "meridan.prf: 2 updated, 3 with your edits kept, 0 added, 0 dropped by the country file, 0 unchanged\n");
  // Your edits stay yours at the next update as well.
  ASSERT_EQ(Run({"update", "new.dat"}), 0) << err_.str();
  // The state now holds the values of new.dat, and Holland still differs from its Netherlands, so
  // it still counts as an edit.
  EXPECT_EQ(ReadFile("meridan.prf").substr(0, 46), RecordImage("PA", "Holland", "EU-15", "28", "", "", "JO22RG"));
}

TEST_F(Update, YourOwnCorrectionsTakeThePlaceOfTheCountryFilesRecordsAndStay) {
  // The corrections file is named after the list and written like a country file. PA(16) gives PA
  // another CQ zone; PZ is not in the country file at all.
  WriteFile("meridan.prf.own", "Netherlands:  14:  27:  EU:   52.28:    -5.47:    -1.0:  PA:\n    PA(16),PZ;\n");
  ASSERT_EQ(Run({"import", before_, "--force", "--literal"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("meridan.prf.own: your own corrections, 1 prefixes in place of the country file's, 1 "
                            "added\n"),
            std::string::npos)
      << out_.str();
  const std::string pa = RecordImage("PA", "Netherlands", "EU-16", "27", "", "", "JO22RG");
  const std::string pz = RecordImage("PZ", "Netherlands", "EU-14", "27", "", "", "JO22RG");
  // A correction takes the place of the record it replaces, so PA is still first; an added prefix
  // such as PZ goes to the end.
  EXPECT_EQ(ReadFile("meridan.prf").substr(0, 46), pa);
  EXPECT_EQ(ReadFile("meridan.prf").substr(ReadFile("meridan.prf").size() - 46), pz);
  // The newer country file renames the Netherlands: your PA and PZ stay
  // yours, as they are, and are no edits of yours to report.
  ASSERT_EQ(Run({"update", after_, "--literal"}), 0) << err_.str();
  const std::string list = ReadFile("meridan.prf");
  EXPECT_EQ(list.substr(0, 46), pa);
  // Looked for anywhere in the list, since the update may add records and PZ need not be the last
  // one any more.
  EXPECT_NE(list.find(pz), std::string::npos);
  EXPECT_EQ(out_.str().find("kept your edit"), std::string::npos) << out_.str();
  // A damaged corrections file leaves the list as it was.
  WriteFile("meridan.prf.own", "Netherlands: 14: 27: EU: 52.28: -5.47: -1.0: PA:\n    PA(16\n");
  EXPECT_EQ(Run({"update", after_}), 1);
  EXPECT_EQ(err_.str().rfind("mrdn-prefix: meridan.prf.own:2: ", 0), 0u) << err_.str();
  EXPECT_NE(err_.str().find("(your own corrections)\nmrdn-prefix: meridan.prf is left as it was\n"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(ReadFile("meridan.prf"), list);
}

// Without PC the third record is JA. PA, PB, JA, XX and the new PD are the five that remain.
TEST_F(Update, DropRemovesWhatTheCountryFileNoLongerHas) {
  ASSERT_EQ(Run({"update", "--drop", after_, "meridan.prf"}), 0) << err_.str();
  EXPECT_EQ(ReadFile("meridan.prf").substr(2 * 46, 46), RecordImage("JA", "Japan", "AS-25", "45", "", "", "PM95EA"));
  EXPECT_EQ(ReadFile("meridan.prf").size(), 5u * 46);
  EXPECT_NE(out_.str().find("removed, no longer in the country file: PC\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find(", 1 removed, "), std::string::npos) << out_.str();
}

TEST_F(Update, WithoutTheImportedStateEveryDifferenceCountsAsTheUsers) {
  fs::remove("meridan.prf.imported");
  const std::string old = ReadFile("meridan.prf");
  ASSERT_EQ(Run({"update", after_}), 0) << err_.str();
  // The five old records stay byte for byte, and what is added comes after them.
  EXPECT_EQ(ReadFile("meridan.prf").substr(0, 5 * 46), old);
  EXPECT_EQ(out_.str().rfind("no meridan.prf.imported from an earlier import", 0), 0u) << out_.str();
  // Without the state, PB and JA look like edits just as PA does, which makes 3 kept. 7J returns
  // along with PD, because nothing shows it was deleted, and XX is counted as dropped beside PC,
  // because nothing shows it is the user's own.
  EXPECT_NE(out_.str().find("meridan.prf: 0 updated, 3 with your edits kept, 2 added, 2 dropped"), std::string::npos)
      << out_.str();
}

// A kill or power cut after the imported state was replaced and before the
// list was: the old list beside the new state. update knows the list for the
// one replaced and takes its own state from .imported.bak, so the country
// file's changes are not taken for the user's edits.
TEST_F(Update, AListLeftBehindItsNewImportedStateIsToldFromTheUsersEdits) {
  const std::string list = ReadFile("meridan.prf"), state = ReadFile("meridan.prf.imported");
  // An update that runs to its end supplies the list and the report which the run after the cut
  // must reproduce.
  ASSERT_EQ(Run({"update", after_}), 0) << err_.str();
  const std::string updated = ReadFile("meridan.prf"), report = out_.str();
  ASSERT_EQ(ReadFile("meridan.prf.imported.bak"), state);
  // As the cut leaves it.
  WriteFile("meridan.prf", list);
  ASSERT_EQ(Run({"update", after_}), 0) << err_.str();
  EXPECT_EQ(ReadFile("meridan.prf"), updated);
  // The same report as the uninterrupted run, after two lines that tell which state was used.
  EXPECT_EQ(out_.str(),
            "meridan.prf is as it was before an import or update that was cut short; meridan.prf.imported is "
            "that run's, not this list's\n"
            "the list's own imported state is taken from meridan.prf.imported.bak\n" +
                report);

  // Without the state it replaced nothing can tell: nothing is changed.
  const std::string cutState = ReadFile("meridan.prf.imported");
  WriteFile("meridan.prf", list);
  WriteFile("meridan.prf.imported", cutState);
  // First the .bak is absent, then it is there with a record too many. Both passes must be refused
  // and leave list and state alone, so the second starts from the same files as the first.
  for (bool missing : {true, false}) {
    if (missing) fs::remove("meridan.prf.imported.bak");
    else
      WriteFile("meridan.prf.imported.bak", state + RecordImage("ZZ", "Elsewhere", "EU-01", "1", "", "", "JO00AA"));
    EXPECT_EQ(Run({"update", after_}), 1);
    EXPECT_EQ(err_.str(),
              "mrdn-prefix: the imported state of that list, meridan.prf.imported.bak, is missing or not the one "
              "replaced; nothing is changed (import --force starts afresh)\n");
    EXPECT_EQ(ReadFile("meridan.prf"), list);
    EXPECT_EQ(ReadFile("meridan.prf.imported"), cutState);
  }

  // A state from before the pair line is taken as it is.
  WriteFile("meridan.prf.imported", state.substr(0, state.rfind("pair list=")));
  ASSERT_EQ(Run({"update", after_}), 0) << err_.str();
  EXPECT_EQ(ReadFile("meridan.prf"), updated);
}

TEST_F(Update, EveryNameIsCheckedBeforeAnyFileIsReplaced) {
  const std::string list = ReadFile("meridan.prf"), state = ReadFile("meridan.prf.imported");
  WriteFile("elsewhere", "not the user's");
  for (const char* name : {"meridan.prf.imported", "meridan.prf.imported.bak", "meridan.prf.bak"}) {
    for (const char* command : {"update", "import"}) {
      SCOPED_TRACE(std::string(command) + " " + name);
      // Some of these names exist after SetUp and some do not. exists follows links, hence the
      // second test: what is saved here must be a file of the list's own.
      const bool keep = fs::exists(name) && !fs::is_symlink(name);
      const std::string was = keep ? ReadFile(name) : "";
      // create_symlink fails if the name is taken, so whatever stands there goes first; removing a
      // name that does not exist is no error.
      fs::remove(name);
      fs::create_symlink("elsewhere", name);
      std::vector<std::string> args = {command, after_};
      // Without --force the import would be refused because a list is there, and the link would
      // not be what is tested.
      if (std::string(command) == "import") args.push_back("--force");
      EXPECT_EQ(Run(args), 1);
      EXPECT_EQ(err_.str(), "mrdn-prefix: " + std::string(name) +
                                " is a symbolic link, not a file; meridan.prf and its imported state are left "
                                "as they are\n");
      EXPECT_EQ(ReadFile("meridan.prf"), list);
      EXPECT_EQ(ReadFile("elsewhere"), "not the user's");
      // Removes the link and not its target. It must come before the restore, which would
      // otherwise write through the link into elsewhere.
      fs::remove(name);
      if (keep) WriteFile(name, was);
    }
  }
  EXPECT_EQ(ReadFile("meridan.prf.imported"), state);
}

TEST_F(Update, ABadCountryFileOrAMissingListChangesNothing) {
  const std::string old = ReadFile("meridan.prf");
  WriteFile("bad.dat", "Nowhere: 99: 99: XX: 0: 0: 0: X:\n    X;\n");
  EXPECT_EQ(Run({"update", "bad.dat"}), 1);
  EXPECT_EQ(err_.str(), "mrdn-prefix: bad.dat:1: bad continent \"XX\"\nmrdn-prefix: meridan.prf is left as it was\n");
  // update needs a list to compare with, so a name that does not exist is an error and does not
  // create a list.
  EXPECT_EQ(Run({"update", after_, "other.prf"}), 1);
  EXPECT_EQ(err_.str(), "mrdn-prefix: other.prf: no such prefix file (import builds a new one)\n");
  EXPECT_EQ(ReadFile("meridan.prf"), old);
}

// Issue 12: import-csv.
TEST_F(Cli, ExportThenImportCsvGivesTheSameBytes) {
  // The second record is put together byte by byte with control bytes, a NUL, a line end and
  // spaces on either side of values. Its first part is given a length, because the NUL would
  // otherwise end the string. The third record is blank and the fourth fills its number fields.
  const std::string odd =
      RecordImage("PA", " lead, \"quoted\"", "EU-14", "27", "", "", "JO22RG") + std::string("P\0\x01\x7F\xFF", 5) +
      "\xC9\xCD\xBB box \x82t\xE9" + std::string(9, ' ') + "A\x1A-00" + "7 " + " 1 " + " 12  " + "\t\r\nabc" +
      RecordImage("", "", "", "", "", "", "") + RecordImage("K", "x", "NA-05", "8", "123", "12345", "EM47BO");
  // Guards the hand-made record: one byte too many or too few would shift the fields after it.
  ASSERT_EQ(odd.size(), 4u * 46);
  WriteFile("meridan.prf", odd);
  ASSERT_EQ(Run({"export-csv", "--out", "odd.csv"}), 0) << err_.str();
  ASSERT_EQ(Run({"import-csv", "odd.csv", "--out", "back.prf"}), 0) << err_.str();
  EXPECT_EQ(ReadFile("back.prf"), odd);

  const char* real = "/usr/share/hamradio-files/cty.dat";
  // The made-up list has been compared by now, so a machine without this file skips just the
  // second half.
  if (!fs::exists(real)) GTEST_SKIP() << real << " is not installed";
  ASSERT_EQ(Run({"import", real, "--out", "real.prf"}), 0) << err_.str();
  ASSERT_EQ(Run({"export-csv", "real.prf", "--out", "real.csv"}), 0) << err_.str();
  ASSERT_EQ(Run({"import-csv", "real.csv", "--out", "real2.prf"}), 0) << err_.str();
  EXPECT_EQ(ReadFile("real2.prf"), ReadFile("real.prf"));
}

// The good sheet has a byte order mark, CRLF line ends, a prefix in small letters and a newline
// inside a quoted field, which stays in the name.
TEST_F(Cli, ImportCsvTakesASpreadsheetsFileAndRefusesWhatDoesNotFit) {
  WriteFile("sheet.csv",
            "\xEF\xBB\xBFPrefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator\r\n"
            "pa,S\xC3\xA3o Tom\xC3\xA9,EU-14,27,,,JO22RG\r\n"
            "\"K\",\"Multi\nline\",NA-05,8,,,EM47BO\r\n");
  ASSERT_EQ(Run({"import-csv", "sheet.csv"}), 0) << err_.str();
  // Code page 437 has an e with acute accent, byte 82 hex, but no a with tilde, which falls back
  // to a plain a.
  EXPECT_EQ(ReadFile("meridan.prf"), RecordImage("PA", "Sao Tom\x82", "EU-14", "27", "", "", "JO22RG") +
                                         RecordImage("K", "Multi\nline", "NA-05", "8", "", "", "EM47BO"));
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"Prefix;Country\n", "mrdn-prefix: bad.csv:1: not a prefix list CSV"},
      {"Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator\nPA,x\n",
       "mrdn-prefix: bad.csv:2: 2 fields, not the 7"},
      {"Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator\nPA,x,EU-14,271,,,\n",
       "mrdn-prefix: bad.csv:2: ItuZone \"271\" is longer than 2 characters"},
      {"Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator\nPA,\"x,EU\n",
       "mrdn-prefix: bad.csv:2: a quoted field does not end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    WriteFile("bad.csv", c.text);
    EXPECT_EQ(Run({"import-csv", "bad.csv", "--out", "x.prf"}), 1);
    EXPECT_EQ(err_.str().rfind(c.says, 0), 0u) << err_.str();
    // A row that does not fit stops the whole import, so no list with the rows before it may
    // appear.
    EXPECT_FALSE(fs::exists("x.prf"));
  }
}

// Issue 12: names from UTF-8.
TEST_F(Cli, CountryNamesFromUtf8AreCutByCharactersInCodePage437) {
  ASSERT_EQ(Run({"import", kFixtures + "cty_utf8.dat"}), 0) << err_.str();
  // The last name is exactly 20 characters, the width of the field; cut at 20 bytes of UTF-8 it
  // would end sooner, as each accented letter takes two. Some literals are split because a hex
  // escape swallows the hex digits after it: \x87 followed by "ao" would be read as \x87a.
  EXPECT_EQ(ReadFile("meridan.prf"),
            RecordImage("TU", "C\x93te d'Ivoire", "AF-35", "46", "", "", "IJ77FN") +
                RecordImage("S9", "Sao Tom\x82 & Pr\xA1ncipe", "AF-36", "47", "", "", "JJ30HF") +
                RecordImage("PJ2",
                            "Cura\x87"
                            "ao",
                            "SA-09", "11", "", "", "FK52ME") +
                RecordImage("EA",
                            "Espa\xA4"
                            "a y L\xA2"
                            "dz \x81\x81\x81\x81\x81\x81",
                            "EU-14", "37", "", "", "IN80GH"));
}

}  // namespace
