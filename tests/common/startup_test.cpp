// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/handover.h"
#include "common/ownpath.h"
#include "common/startup.h"
#include "fixture.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/headless.h"
#include "toolkit/colours.h"

using namespace common;
using testing_common::ScratchDir;

namespace {

// Runs the option's start-up with a recording main in place of the real one and checks the exit
// code, the captured output and the files left behind. Run() calls RunOption, which calls
// RecordingMain when a hand-over file is there; that copies the state into these globals and ends
// by a ProgramEnd exception, which Run() turns into a code. The globals outlive a single run:
// SetUp clears them for each test, and a test that counts runs in a loop has to clear the counter
// itself. The last tests call ExitPath, PrepareScreen and GetOwnPath directly.
int g_mainRuns = 0;
HandOver g_seen;
bool g_handOverGoneInMain = false;
bool g_armedInMain = false;

// Samples the state while the program is still running, because it cannot be seen afterwards: the
// error handler, for one, is disarmed again by the time Run() returns.
void RecordingMain() {
  ++g_mainRuns;
  g_seen = Common().Items;
  // The mask 0xFF asks for entries of every attribute, so a hand-over file left behind as hidden
  // or read-only would be noticed too.
  g_handOverGoneInMain = !dos::FindFirst("$", 0xFF);
  g_armedInMain = platform::ErrorHandlerArmed();
  // Leaves by throwing ProgramEnd, so nothing placed after this call would run.
  ExitPath();
}

// The version is five characters with a blank at the end, which is why the expected line below has
// two blanks between "1.00" and "works".
const std::string kGoodBlock = MakeInfoBlock(kProductWord, "1.00 ", "Prefix list editor");

class StartUp : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    g_mainRuns = 0;
    g_seen = HandOver{};
    g_handOverGoneInMain = false;
    g_armedInMain = false;
  }

  // Runs the start-up as the program entry would; what it printed goes to
  // out, the plain error line to err.
  int Run(std::string* out = nullptr, std::string* err = nullptr) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code;
    // A run can end by a plain return or by ProgramEnd, and both are folded into one code. The
    // captures are fetched after the catch, so either way they are closed before the next Run()
    // opens new ones.
    try {
      code = RunOption(OptionInfo{}, &RecordingMain);
    } catch (const platform::ProgramEnd& end) {
      code = end.code;
    }
    std::string o = ::testing::internal::GetCapturedStdout();
    std::string e = ::testing::internal::GetCapturedStderr();
    if (out) *out = o;
    if (err) *err = e;
    return code;
  }
};

}  // namespace

TEST_F(StartUp, StandaloneIdentifiesTheProgramByItsFileName) {
  WriteFile("MRDN_E02", FakeExecutable(kGoodBlock));
  // The folder does not exist here; the file is found because only the name part is looked up, in
  // the current directory.
  platform::SetOwnPath("C:\\OPT\\MERIDAN\\MRDN_E02");
  std::string out;
  EXPECT_EQ(Run(&out), 0);
  EXPECT_EQ(out, "MRDN_E02 V.1.00  works via MERIDAN.EXE as menu-option: Prefix list editor\n");
  // Without a hand-over file the program only introduces itself and its main is not entered.
  EXPECT_EQ(g_mainRuns, 0);
}

TEST_F(StartUp, ADirectoryNamedDollarIsNoHandOverFile) {
  ASSERT_EQ(::mkdir("$", 0755), 0);
  WriteFile("MRDN_E02", FakeExecutable(kGoodBlock));
  platform::SetOwnPath("C:\\MRDN_E02");
  std::string out;
  EXPECT_EQ(Run(&out), 0);
  EXPECT_NE(out.find("works via MERIDAN.EXE"), std::string::npos);
  EXPECT_EQ(g_mainRuns, 0);
  // The start-up deletes a hand-over file once it is read, so a surviving directory shows that it
  // was not taken for one.
  EXPECT_TRUE(std::filesystem::is_directory("$"));
}

TEST_F(StartUp, OwnPathWithoutDriveAndRootGivesNoOutputAtAll) {
  WriteFile("MRDN_E02", FakeExecutable(kGoodBlock));
  // Each path misses some part of a drive letter, colon and backslash at its start: "C:MRDN_E02"
  // has the colon but no root, "C/\\MRDN_E02" has the backslash in third place but no colon.
  for (const char* path : {"MRDN_E02", "\\MERIDAN\\MRDN_E02", "C:MRDN_E02", "C/\\MRDN_E02", ""}) {
    SCOPED_TRACE(path);
    platform::SetOwnPath(path);
    std::string out, err;
    EXPECT_EQ(Run(&out, &err), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
  }
}

TEST_F(StartUp, BadInfoBlockGivesNoOutputAtAll) {
  platform::SetOwnPath("C:\\MRDN_E02");
  std::string wrongWord = kGoodBlock;
  // Flips one bit and keeps the length, so only a comparison that reaches the seventh character
  // can tell the block from a good one.
  wrongWord[6] ^= 1;
  std::string unscrambled = kGoodBlock;  // plain text where scrambled belongs
  std::string image = std::string(300, 'x') + InfoBlockMarker() + unscrambled;
  // The offsets follow the layout of FakeExecutable, with the 40-byte block at 316: cutting the
  // file at 330 keeps 14 bytes of it. The zero bytes are put in after the call because
  // FakeExecutable scrambles the block it is given.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"product word differs in its 7th character", FakeExecutable(wrongWord)},
      {"block stored unscrambled", image},
      {"slot never written", FakeExecutable(std::string(40, '\0')).replace(316, 40, 40, '\0')},
      {"no slot marker", std::string(2000, 'x')},
      {"file ends inside the block", FakeExecutable(kGoodBlock).substr(0, 330)},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("MRDN_E02", c.file);
    std::string out, err;
    EXPECT_EQ(Run(&out, &err), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
  }
}

TEST_F(StartUp, OwnExecutableMissingFromTheCurrentDirectoryEndsWithThePlainErrorLine) {
  platform::SetOwnPath("C:\\ELSEWHERE\\MRDN_E02");
  std::string out, err;
  // A missing executable is an error with a nonzero code, unlike an unusable path or block, which
  // ends silently with 0.
  EXPECT_NE(Run(&out, &err), 0);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("53"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(StartUp, HostPathReadsAndDeletesTheHandOverFileThenArmsTheReport) {
  // The items are data file, record offset, one that is not checked here, title and row. The
  // quotes belong to the file format and are gone from DataFile below.
  WriteFile("$", "\"C:\\LOG\\MERIDAN.DAT\",128,0,5,3\r\n");
  std::string out;
  EXPECT_EQ(Run(&out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(g_mainRuns, 1);
  EXPECT_TRUE(g_handOverGoneInMain);
  EXPECT_TRUE(g_armedInMain);
  EXPECT_FALSE(Exists("$"));
  EXPECT_EQ(g_seen.DataFile, "C:\\LOG\\MERIDAN.DAT");
  EXPECT_EQ(g_seen.RecordOffset, 128);
  EXPECT_EQ(g_seen.MenuTitle, 5);
  EXPECT_EQ(g_seen.MenuRow, 3);
  EXPECT_FALSE(platform::ErrorHandlerArmed());  // not left behind after the end
}

TEST_F(StartUp, HandOverFileIsFoundWhateverTheOrderOfFilesAround) {
  // A hidden file and other names beside it do not disturb the check.
  WriteFile(".hidden", "x");
  WriteFile("$$", "x");
  // The first three items may be empty and the line end may be missing; title and row are still
  // given.
  WriteFile("$", ",,,1,1");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_mainRuns, 1);
  EXPECT_TRUE(Exists("$$"));
}

TEST_F(StartUp, BadHandOverEndsWithOnePlainLineBeforeAnythingIsDrawn) {
  // The titles 0 and 8 and the rows 0 and 23 lie just outside what is accepted; the next test
  // covers the rows up to 22.
  const struct {
    const char* name;
    std::string text;
    const char* number;
  } cases[] = {
      {"four items", "x,1,0,1\r\n", "62"},
      {"text for a number", "x,one,0,1,2\r\n", "13"},
      {"title 0", "x,1,0,0,2\r\n", "9"},
      {"title 8", "x,1,0,8,2\r\n", "9"},
      {"row 23: the menu would cover the help line", "x,1,0,1,23\r\n", "9"},
      {"row 0", "x,1,0,1,0\r\n", "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a fresh screen, so that the page compared below holds nothing from the case
    // before.
    platform::ResetMachine();
    std::string pageBefore = platform::ScreenText();
    WriteFile("$", c.text);
    std::string out, err;
    EXPECT_NE(Run(&out, &err), 0);
    EXPECT_EQ(g_mainRuns, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The blank after the number keeps "error 9" from matching a longer number such as 90.
    EXPECT_NE(err.find(std::string("error ") + c.number + " "), std::string::npos) << err;
    EXPECT_EQ(platform::ScreenText(), pageBefore);
    EXPECT_FALSE(platform::ErrorHandlerArmed());
    // A refused run may end with a file still open; closing all of them lets the next case start
    // with free file numbers.
    dos::CloseAll();
  }
}

// The last rows of a host pull-down put the option's menu above its row.
TEST_F(StartUp, TheLastRowsThatPlaceTheMenusOnScreenAreAccepted) {
  for (int row : {20, 21, 22}) {
    SCOPED_TRACE(row);
    // The counter is checked for exactly 1 in each round, so it has to start from 0 each time.
    g_mainRuns = 0;
    WriteFile("$", "x,1,0,1," + std::to_string(row) + "\r\n");
    std::string err;
    EXPECT_EQ(Run(nullptr, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_mainRuns, 1);
    EXPECT_EQ(g_seen.MenuRow, row);
  }
}

TEST_F(StartUp, HandOverFileThatCannotBeDeletedEndsWithThePlainLine) {
  WriteFile("$", "x,1,0,1,2\r\n");
  // The file can be read but not removed. The main must not start then, since the file would still
  // be there during the run.
  dos::InjectFault(dos::Op::Delete, EACCES);
  std::string err;
  EXPECT_NE(Run(nullptr, &err), 0);
  EXPECT_EQ(g_mainRuns, 0);
  EXPECT_NE(err.find("70"), std::string::npos) << err;
}

TEST_F(StartUp, ExitPathWritesTheReturnTextOnlyWhenThereIsOne) {
  EXPECT_THROW(ExitPath(), platform::ProgramEnd);
  EXPECT_FALSE(Exists("$"));

  Common().ReturnText = "back to the host";
  // Takes file number 1, so the check at the end shows that ExitPath closes what an action left
  // open.
  dos::Open("other.txt", dos::Mode::Output, 1);  // left open by an interrupted action
  try {
    ExitPath();
    FAIL() << "the exit path returned";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  // The return text goes into a file of the same name as the hand-over file, ended by CR and LF.
  EXPECT_EQ(ReadFile("$"), "back to the host\r\n");
  EXPECT_FALSE(dos::IsOpen(1));
}

TEST_F(StartUp, ScreenPreparationSelectsPresetOneWithoutMenuShadow) {
  toolkit::InitToolkit();
  PrepareScreen();
  const int preset1[15] = {0xB1, 0x00, 0x00, 0x4F, 0x70, 0x74, 0x0F, 0x01, 0x70, 0x00, 0x30, 0x70, 0x74, 0x0F, 0x78};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(toolkit::SchemeByte(k), preset1[k]) << "byte " << k;
}

TEST_F(StartUp, OwnPathSplitsAtTheLastBackslash) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
    int bad;
  } cases[] = {
      {"C:\\MERIDAN\\OPTIONS\\MRDN_E02", "C:\\MERIDAN\\OPTIONS\\", "MRDN_E02", 0},
      {"D:\\MRDN_E01.EXE", "D:\\", "MRDN_E01.EXE", 0},
      {"C:\\DIR WITH BLANKS\\X", "C:\\DIR WITH BLANKS\\", "X", 0},
      {"C:\\", "C:\\", "", 0},
      {"\\\\SERVER\\SHARE\\MRDN_E02", "", "", -1},
      {"C:", "", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform::SetOwnPath(c.path);
    // The outputs start with values no case expects, so a GetOwnPath that left one untouched would
    // be caught: a refused path must empty both strings and set bad to -1.
    std::string dir = "old", name = "old";
    int bad = 7;
    GetOwnPath(dir, name, bad);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(bad, c.bad);
  }
}

TEST_F(StartUp, OwnPathIsReadBehindTheEnvironmentVariables) {
  // The path follows the first double zero and the string count word,
  // wherever the variables end.
  platform::SetOwnPath("C:\\BIN\\MRDN_E02");
  platform::Regs r;
  // DOS function 62h returns the segment of the program segment prefix in BX; the word at offset
  // 2Ch there is the segment of the environment.
  r.ax = 0x6200;
  platform::Int21(r);
  uint16_t env = platform::PeekW(r.bx, 0x2C);
  // Each variable takes 12 bytes with its zero, so the list ends with the extra zero at offset 24.
  // The count word 1 follows at 25, low byte first, and the path starts at 27.
  const std::string vars =
      std::string("PROMPT=$P$G") + '\0' + "TEMP=C:\\TMP" + '\0' + '\0' + '\1' + '\0' + "C:\\OTHER\\PROG.EXE" + '\0';
  for (size_t i = 0; i < vars.size(); ++i) platform::PokeB(env, uint16_t(i), uint8_t(vars[i]));
  std::string dir, name;
  int bad = 0;
  GetOwnPath(dir, name, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(dir, "C:\\OTHER\\");
  EXPECT_EQ(name, "PROG.EXE");
}
