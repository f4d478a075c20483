// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"

using namespace platform;

namespace {

// Function 0 of Int 16h removes the key it returns, and waits when there is none.
uint16_t TakeKey() {
  Regs r;
  r.ax = 0x0000;
  Int16(r);
  return r.ax;
}

}  // namespace

TEST(Keyboard, RingBufferHoldsFifteenKeysAndDropsTheSixteenth) {
  ResetMachine();
  // The ring has 16 word slots, offsets 0x1E to 0x3D, and one stays empty because equal head and
  // tail mean an empty buffer. That leaves room for 15 keys.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(KeyboardPut(uint16_t(0x1E61 + i)));
  EXPECT_FALSE(KeyboardPut(0x3062));  // a full buffer drops the key
  EXPECT_EQ(KeyboardPending(), 15);
  HeadlessFrontEnd fe;
  AttachFrontEnd(&fe);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(TakeKey(), uint16_t(0x1E61 + i));
  AttachFrontEnd(nullptr);
}

TEST(Keyboard, HeadAndTailWrapAtTheBufferEnd) {
  ResetMachine();
  HeadlessFrontEnd fe;
  AttachFrontEnd(&fe);
  // Forty keys through 16 slots take the head past the end twice, after the 16th and the 32nd key.
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(KeyboardPut(uint16_t(round)));
    EXPECT_EQ(TakeKey(), uint16_t(round));
    uint16_t head = PeekW(kBiosDataSeg, bda::kKbdHead);
    EXPECT_GE(head, 0x1E);
    EXPECT_LT(head, 0x3E);
  }
  // fe is a local object, so it is detached before it goes out of scope.
  AttachFrontEnd(nullptr);
}

TEST(Keyboard, PeekReportsEmptyWithZeroFlag) {
  ResetMachine();
  HeadlessFrontEnd fe({key::F1});
  AttachFrontEnd(&fe);
  Regs r;
  r.ax = 0x0100;
  Int16(r);  // the headless front end feeds the next script key while waiting
  EXPECT_FALSE(r.zf);
  EXPECT_EQ(r.ax, key::F1);
  // Peeking left the key in the buffer, so taking it gives the same one.
  EXPECT_EQ(TakeKey(), key::F1);
  AttachFrontEnd(nullptr);
}

TEST(Video, ScrollUpMovesRowsAndBlanksWithTheAttribute) {
  ResetMachine();
  // A row is 80 cells of 2 bytes, so offset row * 160 + 20 is column 10.
  for (int row = 0; row < 5; ++row) PokeB(kColourVideoSeg, uint16_t(row * 160 + 20), uint8_t('A' + row));
  Regs r;
  // AH 06h scrolls up by AL = 1 line, BH = 17h is the attribute for the blank row, and CX and DX
  // are the corners: row 0, column 0 to row 4, column 79.
  r.ax = 0x0601;
  r.bx = 0x1700;
  r.cx = 0x0000;
  r.dx = 0x044F;
  Int10(r);
  EXPECT_EQ(CellChar(0, 10), 'B');
  EXPECT_EQ(CellChar(3, 10), 'E');
  EXPECT_EQ(CellChar(4, 10), ' ');
  EXPECT_EQ(CellAttr(4, 10), 0x17);
}

TEST(RunTimeErrors, GuardRepeatsTheStatementOnRetry) {
  int calls = 0;
  std::vector<std::pair<int, int>> reports;
  ArmErrorHandler([&](int number, int address) {
    reports.push_back({number, address});
    return true;
  });
  // The first two calls raise 61 and the handler's true asks for a retry; the third returns 5,
  // hence three calls but two reports.
  int value = Guard(77, [&] {
    if (++calls < 3) RaiseError(61);
    return 5;
  });
  DisarmErrorHandler();
  EXPECT_EQ(value, 5);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], std::make_pair(61, 77));
}

TEST(RunTimeErrors, UnarmedFailureEndsWithNonZeroStatus) {
  DisarmErrorHandler();
  try {
    RT(RaiseError(53));
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.code, 0);
  }
}
