// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/chain.h"
#include "common/handover.h"
#include "common/state.h"
#include "common/station.h"
#include "common/station_file.h"
#include "host/commands.h"
#include "host/host_screen.h"
#include "host/launch.h"
#include "platform/dos/dos.h"
#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "platform/os/settings.h"
#include "tests/support/reset.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/menu.h"
#include "toolkit/screen.h"

using namespace host;
using common::kDataFileName;
using common::kRecordOffset;
using common::ReadDataFile;
using platform::TextAt;

namespace {

// Tests the launcher from outside and from inside. Meridan() runs the built program in a scratch
// directory and returns its exit status and output, after which the tests look at the station data
// file and at the hand-over file "$". The later tests draw the host screen in this process, or run
// HostMain with a scripted keyboard. Screen and common state are shared by the whole process, so
// the fixture resets them before and after each test.
const std::string kBin = MRDN_BIN_DIR;

class HostDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The options started from here run without a terminal.
    ::setenv("MERIDAN_FRONTEND", "headless", 1);
    testsupport::ResetEverything();
  }
  void TearDown() override { testsupport::ResetEverything(); }
  static std::string ReadFile(const std::string& name) { return testsupport::ReadFile(name); }
  // The launcher program itself, in this directory.
  static int Meridan(const std::string& args, std::string* output = nullptr) {
    // The arguments reach the shell as they stand, so a case can quote a value that contains a
    // blank. Error output is merged into the text the tests compare, and the empty input keeps a
    // program from waiting for a terminal.
    std::string cmd = "'" + kBin + "/meridan' " + args + " </dev/null 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = ::pclose(p);
    if (output) *output = out;
    // A program ended by a signal gives -1, which matches none of the expected codes.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Has to be declared before dir_, which is bound to its path when the fixture is built.
  testsupport::ScratchDir scratch_;
  const std::string& dir_ = scratch_.path();
};

}  // namespace

TEST_F(HostDir, SetupWritesTheScrambledRecordWhereTheOptionReadsIt) {
  std::string out;
  ASSERT_EQ(Meridan("setup --call pa3xyz --locator jo22fd --date-format 3 --language 1", &out), 0) << out;
  std::string file = ReadFile(kDataFileName);
  // The record takes 229 bytes, followed by one byte for the date format and one for the language.
  ASSERT_EQ(file.size(), size_t(kRecordOffset) + 229 + 2);
  EXPECT_EQ(file.compare(0, 7, "MERIDAN"), 0);
  std::string record = file.substr(size_t(kRecordOffset), 229);
  EXPECT_EQ(record.find("PA3XYZ"), std::string::npos);  // scrambled on disk
  EXPECT_EQ(uint8_t(file[size_t(kRecordOffset) + 229]), 3);
  EXPECT_EQ(uint8_t(file[size_t(kRecordOffset) + 230]), 1);

  // The option's side: the items the launcher hands over lead to the record.
  common::Common().Items = HandOverFor(2, 3);
  common::ReadStationRecord();
  // The call was typed in small letters; it is stored in capitals and padded to 30 characters.
  EXPECT_EQ(common::Common().Station[0], "PA3XYZ" + std::string(24, ' '));
  EXPECT_EQ(common::Common().Station[common::kOwnLocatorField - 1], "JO22FD");
  // A field that setup was not given holds blanks in its full width and is not empty.
  EXPECT_EQ(common::Common().Station[1], std::string(30, ' '));
  EXPECT_EQ(common::Common().DateFormat, 3);
  EXPECT_EQ(common::Common().Language, 1);
}

TEST_F(HostDir, SetupDefaultsAndShortLocators) {
  ASSERT_EQ(Meridan("setup --locator JO22 --call DL1ABC/P"), 0);
  common::StationFields fields;
  int dateFormat = 0, language = 0;
  ASSERT_TRUE(ReadDataFile(kDataFileName, fields, dateFormat, language));
  // A locator of four characters is accepted and padded to the six of its field.
  EXPECT_EQ(fields[9], "JO22  ");
  EXPECT_EQ(fields[0].substr(0, 8), "DL1ABC/P");
  EXPECT_EQ(dateFormat, 2);
  EXPECT_EQ(language, 2);
}

TEST_F(HostDir, SetupRefusesBadArgumentsWithAClearMessageAndWritesNothing) {
  // A Maidenhead locator has two letters A to R, two digits and, if longer, two letters A to X. So
  // SS22AA fails in its first pair, JOAAFD in the second and JO22ZZ in the third, while JO22F
  // stops halfway through a pair.
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"setup", "--call is missing"},
      {"setup --call PA3XYZ", "--locator is missing"},
      {"setup --call PA3XYZ --locator JO22F", "no Maidenhead locator"},
      {"setup --call PA3XYZ --locator SS22AA", "no Maidenhead locator"},
      {"setup --call PA3XYZ --locator JO22ZZ", "no Maidenhead locator"},
      {"setup --call PA3XYZ --locator JOAAFD", "no Maidenhead locator"},
      {"setup --call 'PA 3XYZ' --locator JO22FD", "only letters, digits and /"},
      {"setup --call PA3XYZPA3XYZPA3XYZPA3XYZPA3XYZPA3 --locator JO22FD", "longer than 13"},
      {"setup --call PA3XYZ --locator JO22FD --date-format 4", "--date-format must be"},
      {"setup --call PA3XYZ --locator JO22FD --language 0", "--language must be"},
      {"setup --call PA3XYZ --locator JO22FD --language two", "needs a number"},
      {"setup --call PA3XYZ --locator", "needs a value"},
      {"setup --call PA3XYZ --locator JO22FD --colour red", "unknown argument"},
      {"install", "unknown command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(Meridan(c.args, &out), 2);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    // The arguments are checked before the file is created, so a refused setup leaves nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(kDataFileName));
  }
}

TEST_F(HostDir, SetupReplacesAnOlderStationWhole) {
  ASSERT_EQ(Meridan("setup --call PA3XYZ --locator JO22FD"), 0);
  ASSERT_EQ(Meridan("setup --call G4ABC --locator IO91"), 0);
  common::StationFields fields;
  int d = 0, l = 0;
  ASSERT_TRUE(ReadDataFile(kDataFileName, fields, d, l));
  // The new call is one character shorter than the old one; the blank in sixth place shows that
  // the Z of PA3XYZ is gone.
  EXPECT_EQ(fields[0].substr(0, 6), "G4ABC ");
  EXPECT_EQ(fields[9], "IO91  ");
  EXPECT_FALSE(std::filesystem::exists(std::string(kDataFileName) + ".new"));
}

TEST_F(HostDir, HandOverNamesTheDataFileHereAsADosPath) {
  common::HandOver h;
  // Goes through the text form and back, so the values checked are those an option would read from
  // the file.
  ASSERT_EQ(common::ParseHandOver(common::FormatHandOver(HandOverFor(6, 2)), h), 0);
  EXPECT_EQ(h.DataFile, platform::DosPathOf(dir_ + "/MERIDAN.DAT"));
  EXPECT_EQ(h.RecordOffset, kRecordOffset);
  EXPECT_EQ(h.Unused, 0);
  EXPECT_EQ(h.MenuTitle, 6);
  EXPECT_EQ(h.MenuRow, 2);
}

TEST_F(HostDir, StartRunsTheOptionHereAndLeavesNoHandOverFile) {
  ASSERT_EQ(Meridan("setup --call PA3XYZ --locator JO22FD"), 0);
  // Title and row may be left out or given in either order.
  for (const char* args :
       {"start MRDN_E01", "start MRDN_E02 --title 5 --row 1", "start MRDN_E02 --row 2 --title 7"}) {
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(Meridan(args, &out), 0) << out;
    EXPECT_EQ(out, "");
    // The option deletes the file when it reads it, so none may remain once the launcher is back.
    EXPECT_FALSE(std::filesystem::exists("$"));
  }
}

TEST_F(HostDir, StartEndsWithTheOptionsStatusWhenTheOptionRefusesTheHandOver) {
  // A title or a row the launcher refuses never comes from it, so the
  // option's own refusal is shown with a hand-over file written here.
  for (const auto& [title, row] : {std::pair{8, 1}, std::pair{0, 1}, std::pair{2, 99}}) {
    for (const char* program : {"MRDN_E01", "MRDN_E02"}) {
      SCOPED_TRACE(std::string(program) + " title " + std::to_string(title) + " row " + std::to_string(row));
      // The item list is made with a valid title first, which supplies the path and offset of the
      // data file; the title under test is put in afterwards.
      common::HandOver h = HandOverFor(2, row);
      h.MenuTitle = title;
      std::ofstream("$", std::ios::binary) << common::FormatHandOver(h) << "\r\n";
      const std::string cmd = "'" + kBin + "/" + program + "' </dev/null 2>&1";
      FILE* p = ::popen(cmd.c_str(), "r");
      std::string out;
      char buf[512];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      const int st = ::pclose(p);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0) << out;
      EXPECT_NE(out.find("error 9"), std::string::npos) << out;
      // Clears the file whatever the option did with it, so that the next program meets only its
      // own.
      std::filesystem::remove("$");
    }
  }
}

TEST_F(HostDir, StartSaysWhichTitlesThereAre) {
  // The title is refused by the launcher itself with code 2, before any option starts; a run-time
  // error in the output would mean that the option had been reached.
  for (const char* args : {"start MRDN_E01 --title 9", "start MRDN_E02 --title=0", "start --title 8 MRDN_E02"}) {
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(Meridan(args, &out), 2);
    EXPECT_NE(out.find("the titles are 1 Logbook, 2 Files, 3 Settings, 4 Calculate, 5 Various, 6 Info, 7 End"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Run-time error"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("$"));
  }
}

TEST_F(HostDir, HelpAtEveryLevelAndTheVersion) {
  for (const char* args : {"--help", "-h", "help", "setup --help", "setup -h", "start --help", "start MRDN_E01 -h"}) {
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(Meridan(std::string(args) + " 2>/dev/null", &out), 0);
    // Searching backwards from position 0 can only match at the start, so the usage text has to be
    // the first thing printed.
    EXPECT_EQ(out.rfind("usage: meridan", 0), 0u) << out;
  }
  std::string out;
  EXPECT_EQ(Meridan("--version", &out), 0);
  EXPECT_EQ(out, "meridan 1.0.0\n");
  EXPECT_EQ(Meridan("--colour", &out), 2);
  EXPECT_EQ(out.rfind("meridan: unknown option \"--colour\"", 0), 0u) << out;
  // --name=value as well as --name value.
  ASSERT_EQ(Meridan("setup --call=PA3XYZ --locator=JO22FD --language 1", &out), 0) << out;
  common::StationFields fields;
  int d = 0, l = 0;
  ASSERT_TRUE(ReadDataFile(kDataFileName, fields, d, l));
  EXPECT_EQ(fields[9], "JO22FD");
  // The two ways of giving a value can be mixed in one command.
  EXPECT_EQ(l, 1);
}

// Issue 10, holes 7 and 9.
TEST_F(HostDir, AStationFileThatIsNoFileIsOneLineNamingIt) {
  // The name is taken by something that cannot be read as a file or replaced by one.
  std::filesystem::create_directory(kDataFileName);
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"start MRDN_E01", "meridan: MERIDAN.DAT is a directory, not the station data file\n"},
      {"", "meridan: MERIDAN.DAT is a directory, not the station data file\n"},
      {"setup --call PA3XYZ --locator JO22FD",
       "meridan setup: MERIDAN.DAT is a directory, not a file; it is left as it is\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    // Code 1 is for a file that cannot be used, 2 for a command line that is wrong.
    EXPECT_EQ(Meridan(c.args, &out), 1);
    EXPECT_EQ(out, c.says);
    EXPECT_TRUE(std::filesystem::is_directory(kDataFileName));
  }
  std::filesystem::remove(kDataFileName);
  // Opening a FIFO for reading normally blocks until a writer comes, so the launcher has to look
  // at the kind of entry before it opens it; otherwise this test would hang.
  ASSERT_EQ(::mkfifo(kDataFileName, 0600), 0);
  std::string out;
  EXPECT_EQ(Meridan("setup --call PA3XYZ --locator JO22FD", &out), 1);
  EXPECT_EQ(out, "meridan setup: MERIDAN.DAT is a FIFO, not a file; it is left as it is\n");
  EXPECT_EQ(Meridan("start MRDN_E02", &out), 1);
  EXPECT_EQ(out, "meridan: MERIDAN.DAT is a FIFO, not the station data file\n");
  struct stat st;
  // lstat looks at the entry itself, which shows that setup has not put a regular file in its
  // place.
  ASSERT_EQ(::lstat(kDataFileName, &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(HostDir, StartRefusesUnknownOptionsAndBadNumbers) {
  for (const char* args : {"start", "start MRDN_E03", "start MRDN_E02 --title x", "start MRDN_E02 --row",
                           "start MRDN_E02 --colour 3", "start MRDN_E01 MRDN_E02"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Meridan(args), 2);
    // The command line is refused before a hand-over file is written.
    EXPECT_FALSE(std::filesystem::exists("$"));
  }
}

TEST_F(HostDir, EachPullDownOpensAtItsTitlesHostMenuColumn) {
  toolkit::InitToolkit();
  // Titles count from 1 and are used directly as index into the column and title tables.
  for (int title = 1; title <= 7; ++title) {
    SCOPED_TRACE(title);
    ResetHost();
    DrawHostScreen();
    ShowPullDown(title, 1);
    int col = common::HostMenuColumn[size_t(title)];
    EXPECT_EQ(TextAt(kPullDownRow, col, 1), "\xDA");  // frame of preset 1
    EXPECT_NE(TextAt(kPullDownRow, col - 1, 1), "\xDA");
    // The title stands in the bar.
    std::string name(common::HostMenuTitle[size_t(title)]);
    EXPECT_EQ(TextAt(kBarRow, kTitleColumn[size_t(title)], int(name.size())), name);
    // Closes the pull-down so that the next round does not open its menu on top of it.
    toolkit::MenuClose();
  }
}

TEST_F(HostDir, OptionItemsSitOnTheRowsTheLauncherHandsOver) {
  // Every option item r of title m is drawn on row 3 + r, so the option's
  // menu at 4 + r opens just below it.
  toolkit::InitToolkit();
  for (int title = 1; title <= 7; ++title) {
    const auto& items = HostItems(title);
    for (size_t i = 0; i < items.size(); ++i) {
      // Items without a program and the quit item start no option, so no hand-over row depends on
      // them.
      if (!items[i].Program || std::string(items[i].Program) == kQuit) continue;
      SCOPED_TRACE(items[i].Entry);
      ResetHost();
      DrawHostScreen();
      // The index counts from 0 and the menu rows from 1: item 0 is row 1 and is drawn on the line
      // just below the top of the frame.
      ShowPullDown(title, int(i + 1));
      // The first four characters of an entry are skipped; the ten after them are what stands two
      // columns in from the frame's edge.
      std::string label = std::string(items[i].Entry).substr(4, 10);
      EXPECT_EQ(TextAt(kPullDownRow + int(i) + 1, common::HostMenuColumn[size_t(title)] + 2, 10), label);
      EXPECT_EQ(platform::AttrAt(kPullDownRow + int(i) + 1, common::HostMenuColumn[size_t(title)] + 2), 0x0F)
          << "the selection bar is on the chosen item";
      toolkit::MenuClose();
    }
  }
}

TEST_F(HostDir, MenuStartsAnOptionAndComesBackToItsPullDown) {
  ASSERT_EQ(Meridan("setup --call PA3XYZ --locator JO22FD"), 0);
  platform::HeadlessFrontEnd fe;
  std::string beforeOption, afterOption;
  bool handOverGone = false;
  fe.Add(platform::key::Char('i'));  // Info
  // Functions in the script run between the keys, so this one sees the screen with the pull-down
  // open and no option started yet.
  fe.Add(std::function<void()>([&] { beforeOption = platform::ScreenText(); }));
  fe.Add(platform::key::Char('U'));  // Users manual: MRDN_E01 runs, ESC ends it
  fe.Add(std::function<void()>([&] {
    // Taken after the option has ended and before the next key, so it shows what the launcher
    // restored and not a later screen.
    afterOption = platform::ScreenText();
    handOverGone = !std::filesystem::exists("$");
  }));
  fe.Add(platform::key::Esc);          // back to the bar
  fe.Add(platform::key::Esc);          // leave
  ::setenv("MERIDAN_KEYS", "Esc", 1);  // the option's own keyboard: leave its main menu
  int code = platform::RunHeadless([] { return HostMain(); }, fe);
  ::unsetenv("MERIDAN_KEYS");
  EXPECT_EQ(code, 0);
  // Keys left over would mean that the launcher ended before the script did.
  EXPECT_EQ(fe.Remaining(), 0u);
  EXPECT_TRUE(handOverGone);
  EXPECT_NE(beforeOption.find("PA3XYZ  JO22FD"), std::string::npos) << beforeOption;
  EXPECT_NE(beforeOption.find("Users manual"), std::string::npos);
  // The whole screen has to match, including the open pull-down and its selected item.
  EXPECT_EQ(afterOption, beforeOption);
}

TEST_F(HostDir, EndKeyOrQuitItemLeavesTheLauncher) {
  {
    // The End key leaves at once, also after the selection has moved to another title.
    platform::HeadlessFrontEnd fe({platform::key::Right, platform::key::End});
    EXPECT_EQ(platform::RunHeadless([] { return HostMain(); }, fe), 0);
    EXPECT_EQ(fe.Remaining(), 0u);
  }
  {
    // The letter e opens the pull-down End and q picks its quit item.
    platform::HeadlessFrontEnd fe({platform::key::Char('e'), platform::key::Char('q')});
    EXPECT_EQ(platform::RunHeadless([] { return HostMain(); }, fe), 0);
    EXPECT_EQ(fe.Remaining(), 0u);
  }
}
