// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"

#include <unistd.h>

#include "fixture.h"

namespace {

using namespace toolkit;
namespace key = platform::key;
using platform::kBiosDataSeg;
namespace bda = platform::bda;

// Checks the toolkit's keyboard calls against the emulated BIOS buffer, then its file test. Keys
// arrive in two ways: as a script that RunHeadless feeds to a reading loop, or as words put
// straight into the buffer and read back in the test body. LastKey takes no key itself. It looks
// at the buffer slot just behind the head, so a key must be taken before it is asked, or the
// buffer words must be set by hand.
class Keys : public toolkit_test::Screen {};

// Takes one key through the BIOS as a menu would, so it becomes "last".
void Take() {
  platform::Regs r;
  r.set_ah(0x00);
  platform::Int16(r);
}

TEST_F(Keys, WaitKeyGivesOneCharacterOrZeroAndTheScanCode) {
  platform::HeadlessFrontEnd fe({key::F1, key::Char('a'), key::Enter, key::Up});
  std::vector<std::string> got;
  platform::RunHeadless(
      [&]() -> int {
        // The loop has no exit of its own: the run ends when a read finds the script used up.
        for (;;) got.push_back(WaitKey());
      },
      fe);
  ASSERT_EQ(got.size(), 4u);
  // The length is given because the text starts with a zero byte; without it the string would come
  // out empty.
  EXPECT_EQ(got[0], std::string("\0\x3B", 2));
  EXPECT_EQ(got[1], "a");
  EXPECT_EQ(got[2], "\r");
  EXPECT_EQ(got[3], std::string("\0\x48", 2));
}

TEST_F(Keys, ReaderCallsTheIdleHookAndForcesAltForScanCodeZero) {
  int idle = 0;
  SetIdleHook([&] { ++idle; });
  // The first step only sets the shift state, so it is in place before 'A' is read and yields no
  // key press of its own.
  platform::HeadlessFrontEnd fe({[] { platform::SetShiftState(0x03); }, key::Char('A'), key::Char(0x82)});
  std::vector<KeyPress> got;
  platform::RunHeadless(
      [&]() -> int {
        for (;;) got.push_back(ReadKey());
      },
      fe);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].word, 0x1E41);
  EXPECT_EQ(got[0].shift, 0x03);
  EXPECT_EQ(got[1].Char(), 0x82);
  EXPECT_EQ(got[1].Scan(), 0);
  // 0x0B is the 0x03 set by the script plus the Alt bit 0x08, added because this key's scan code
  // is 0.
  EXPECT_EQ(got[1].shift, 0x0B);
  EXPECT_GE(idle, 3);  // at least once before every poll that found a key
}

TEST_F(Keys, LastKeyReportsTheCharacterOrTheScanCode) {
  struct Case {
    uint16_t word;
    int last;
  };
  // A character from 1 to 0x7F is reported as itself; for 0 or for 0x80 and above the scan code is
  // reported. So 0x34E0 gives 0x34, and 0x0082 gives its scan code 0.
  const Case cases[] = {{key::Esc, 27}, {key::Enter, 13}, {key::F1, 59},  {key::Up, 72}, {key::Char('z'), 'z'},
                        {0x0082, 0},    {0x0080, 0},      {0x34E0, 0x34}, {0x017F, 0x7F}};
  for (const Case& c : cases) {
    platform::KeyboardPut(c.word);
    Take();
    EXPECT_EQ(LastKey(), c.last) << std::hex << c.word;
  }
}

// The names callers compare with are what the keyboard really reports.
TEST_F(Keys, NamedCodesAreWhatLastKeyAndWaitKeyReport) {
  struct Case {
    uint16_t word;
    int named;
  };
  const Case cases[] = {{key::Esc, lastkey::Esc},           {key::Enter, lastkey::Enter},
                        {key::Tab, lastkey::Tab},           {key::F1, lastkey::F1},
                        {key::F12, lastkey::F12},           {key::PgDn, lastkey::PgDn},
                        {key::CtrlLeft, lastkey::CtrlLeft}, {key::CtrlY, lastkey::CtrlY}};
  for (const Case& c : cases) {
    platform::KeyboardPut(c.word);
    // WaitKey has to come first: it takes the key that LastKey then reports.
    EXPECT_EQ(WaitKey(), KeyString(c.word)) << std::hex << c.word;
    EXPECT_EQ(LastKey(), c.named) << std::hex << c.word;
  }
  EXPECT_EQ(KeyString(key::Down), std::string("\0\x50", 2));
  EXPECT_EQ(KeyString(key::Esc), "\x1B");
}

TEST_F(Keys, LastKeyAfterTheHeadWrappedReadsTheEndOfTheBuffer) {
  // Fifteen keys move the head to the last slot; the sixteenth key taken
  // there wraps the head to the start of the buffer.
  for (int i = 0; i < 15; ++i) {
    platform::KeyboardPut(key::Char('a'));
    Take();
  }
  platform::KeyboardPut(key::F2);
  Take();
  ASSERT_EQ(platform::PeekW(kBiosDataSeg, bda::kKbdHead), platform::PeekW(kBiosDataSeg, bda::kKbdStart));
  // With the head at the start, the slot behind it is the last one before the end, where F2 (scan
  // code 0x3C) was stored.
  EXPECT_EQ(LastKey(), 0x3C);
  platform::KeyboardPut(key::Esc);
  Take();
  EXPECT_EQ(LastKey(), 27);
}

TEST_F(Keys, LastKeyHonoursAMovedBuffer) {
  // Some BIOSes keep the ring elsewhere in the data area: the limits come
  // from 0040:0080 and 0040:0082.
  platform::PokeW(kBiosDataSeg, bda::kKbdStart, 0x00A0);
  // The ring now has four word slots, 0x00A0 to 0x00A6. With the head at 0x00A0 the last key is
  // read from 0x00A6; with the head at 0x00A2, from 0x00A0.
  platform::PokeW(kBiosDataSeg, bda::kKbdEnd, 0x00A8);
  platform::PokeW(kBiosDataSeg, bda::kKbdHead, 0x00A0);
  platform::PokeW(kBiosDataSeg, bda::kKbdTail, 0x00A0);
  platform::PokeW(kBiosDataSeg, 0x00A6, key::Esc);
  EXPECT_EQ(LastKey(), 27);
  platform::PokeW(kBiosDataSeg, bda::kKbdHead, 0x00A2);
  platform::PokeW(kBiosDataSeg, 0x00A0, key::F1);
  EXPECT_EQ(LastKey(), 59);
}

TEST_F(Keys, PutKeysEmptiesTheBufferAndHoldsFifteen) {
  platform::KeyboardPut(key::Esc);
  platform::KeyboardPut(key::Esc);
  uint16_t one = key::Enter;
  // The two Esc keys still waiting are dropped, so one key is pending and not three.
  PutKeys(&one, 1);
  EXPECT_EQ(platform::KeyboardPending(), 1);
  EXPECT_EQ(WaitKey(), "\r");
  EXPECT_EQ(LastKey(), 13);

  std::vector<uint16_t> many;
  for (int i = 0; i < 20; ++i) many.push_back(uint16_t(0x1E00 | ('a' + i)));
  PutKeys(many.data(), int(many.size()));
  // The sixteen-slot ring keeps one slot free to tell full from empty. Of the twenty letters 'a'
  // to 't' the first fifteen stay and 'p' to 't' are lost.
  EXPECT_EQ(platform::KeyboardPending(), 15);
  std::string typed;
  while (platform::KeyboardPending() > 0) typed += WaitKey();
  EXPECT_EQ(typed, "abcdefghijklmno");
}

TEST_F(Keys, MouseIsSwitchedOffForTheRun) {
  EXPECT_TRUE(MouseInUse());
  EXPECT_EQ(Toolkit().cellScale, 8);
  MouseOff();
  EXPECT_FALSE(MouseInUse());
}

class Probe : public toolkit_test::Screen {
 protected:
  void SetUp() override {
    toolkit_test::Screen::SetUp();
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("tk_probe_" + std::to_string(getpid()));
    // This also creates dir_ itself, which must exist before the files below can be opened.
    std::filesystem::create_directories(dir_ / "SUBDIR");
    std::ofstream(dir_ / "PLAIN.DAT") << "x";
    std::ofstream(dir_ / ".hidden") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(Probe, FileExistsFindsFilesAndDirectories) {
  struct Case {
    const char* name;
    int result;
  };
  // A match gives -1 and no match 0. Case is ignored, wildcards work, and directories and dot
  // files count as found.
  const Case cases[] = {{"PLAIN.DAT", -1}, {"plain.dat", -1},  {"*.DAT", -1}, {"SUBDIR", -1},
                        {".hidden", -1},   {"MISSING.DAT", 0}, {"*.XYZ", 0}};
  for (const Case& c : cases) EXPECT_EQ(FileExists((dir_ / c.name).string()), c.result) << c.name;
}

}  // namespace
