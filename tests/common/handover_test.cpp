// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/handover.h"
#include "common/placement.h"
#include "common/tables.h"

using namespace common;

namespace {

struct GoodCase {
  const char* name;
  std::string text;
  HandOver want;
};

}  // namespace

TEST(HandOverParser, ReadsTheFiveItemsInTheirForms) {
  const GoodCase cases[] = {
      {"one line", "\"C:\\MERIDAN\\MERIDAN.DAT\",128,0,2,3\r\n", {"C:\\MERIDAN\\MERIDAN.DAT", 128, 0, 2, 3}},
      {"line ends", "C:\\M.DAT\r\n4096\r\n7\r\n4\r\n14\r\n", {"C:\\M.DAT", 4096, 7, 4, 14}},
      {"bare LF and CR", "C:\\M.DAT\n1\r2\n3\r4", {"C:\\M.DAT", 1, 2, 3, 4}},
      {"leading blanks", "   C:\\A B.DAT,  12,\t-5,   6,  1", {"C:\\A B.DAT", 12, -5, 6, 1}},
      {"quoted text with commas", "  \"C:\\A,B\\C,D.DAT\" ,1,0,1,2", {"C:\\A,B\\C,D.DAT", 1, 0, 1, 2}},
      {"unquoted text loses trailing blanks", "C:\\X.DAT   ,1,0,1,2", {"C:\\X.DAT", 1, 0, 1, 2}},
      {"empty items 1 to 3", ",,,5,6\r\n", {"", 0, 0, 5, 6}},
      {"empty quoted text and zeros", "\"\",0,0,7,1", {"", 0, 0, 7, 1}},
      {"explicit plus sign", "x,+3,0,1,2", {"x", 3, 0, 1, 2}},
      {"long range", "x,2147483647,-2147483648,1,2", {"x", 2147483647, -2147483648LL, 1, 2}},
      {"text after the fifth item is not read", "x,1,0,1,2\r\nmore,stuff", {"x", 1, 0, 1, 2}},
      {"end-of-file byte ends nothing early",
       "x,1,0,1,2\x1A"
       "garbage",
       {"x", 1, 0, 1, 2}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandOver h;
    ASSERT_EQ(ParseHandOver(c.text, h), 0);
    EXPECT_EQ(h.DataFile, c.want.DataFile);
    EXPECT_EQ(h.RecordOffset, c.want.RecordOffset);
    EXPECT_EQ(h.Unused, c.want.Unused);
    EXPECT_EQ(h.MenuTitle, c.want.MenuTitle);
    EXPECT_EQ(h.MenuRow, c.want.MenuRow);
  }
}

TEST(HandOverParser, RefusesShortFilesAndTextWhereANumberBelongs) {
  const struct {
    const char* name;
    std::string text;
    int error;
  } cases[] = {
      {"empty file", "", kErrInputPastEnd},
      {"blanks only", "   ", kErrInputPastEnd},
      {"four items", "x,1,0,1\r\n", kErrInputPastEnd},
      {"four items and a trailing comma", "x,1,0,1,", kErrInputPastEnd},
      {"end-of-file byte after four",
       "x,1,0,1\r\n\x1A"
       "2",
       kErrInputPastEnd},
      {"text for the offset", "x,abc,0,1,2", kErrTypeMismatch},
      {"digits then text", "x,12ab,0,1,2", kErrTypeMismatch},
      {"blank inside a number", "x,1 2,0,1,2", kErrTypeMismatch},
      {"quoted number", "x,1,0,\"1\",2", kErrTypeMismatch},
      {"lone sign", "x,1,0,-,2", kErrTypeMismatch},
      {"decimal point", "x,1,0,1.5,2", kErrTypeMismatch},
      {"hexadecimal", "x,&H10,0,1,2", kErrTypeMismatch},
      {"title beyond 16 bits", "x,1,0,40000,2", kErrOverflow},
      {"offset beyond 32 bits", "x,99999999999,0,1,2", kErrOverflow},
      {"very long number", "x,1,0,1," + std::string(400, '9'), kErrOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandOver h;
    h.DataFile = "untouched";
    EXPECT_EQ(ParseHandOver(c.text, h), c.error);
    EXPECT_EQ(h.DataFile, "untouched");
  }
}

TEST(HandOverParser, FormattedItemsReadBack) {
  HandOver h{"C:\\a dir,with comma\\MERIDAN.DAT", 64, 0, 6, 2};
  HandOver back;
  ASSERT_EQ(ParseHandOver(FormatHandOver(h), back), 0);
  EXPECT_EQ(back.DataFile, h.DataFile);
  EXPECT_EQ(back.RecordOffset, 64);
  EXPECT_EQ(back.MenuTitle, 6);
  EXPECT_EQ(back.MenuRow, 2);
}

// A row is accepted exactly when the placement rule puts the option's main
// pull-down on the screen: below the row while it fits, moved up above it
// for the last rows, and off the screen from row 23 on (the frame would
// cover the help line).
TEST(HandOverPlacement, TitleMustNameOneOfTheSevenHostMenusAndTheRowPutTheMenusOnScreen) {
  const struct {
    int title, row, items, error;
  } cases[] = {
      {1, 1, 7, 0},
      {7, 20, 7, 0},
      {4, 14, 7, 0},
      {1, 12, 7, 0},
      {1, 13, 7, 0},
      {1, 21, 7, 0},
      {1, 22, 7, 0},
      {6, 21, 6, 0},
      {6, 22, 6, 0},
      {1, 23, 7, kErrOutOfRange},
      {6, 23, 6, kErrOutOfRange},
      {1, 40, 7, kErrOutOfRange},
      {0, 1, 7, kErrOutOfRange},
      {8, 1, 7, kErrOutOfRange},
      {-1, 1, 7, kErrOutOfRange},
      {1, 0, 7, kErrOutOfRange},
      {1, -3, 7, kErrOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "title " << c.title << " row " << c.row << ", " << c.items << " items");
    HandOver h{"", 0, 0, int16_t(c.title), int16_t(c.row)};
    EXPECT_EQ(CheckHandOverPlacement(h, c.items), c.error);
  }
}

TEST(PullDownPlacement, MovedUpAboveItsRowWhenItWouldReachTheHelpLine) {
  const struct {
    int top, items, placed;
    bool onScreen;
  } cases[] = {
      {5, 7, 5, true},    {16, 7, 16, true},   // ends on row 24: stays
      {17, 7, 7, true},   {26, 7, 16, true},   // moved up to end two rows above
      {27, 7, 17, false}, {28, 6, 19, false},  // would end on the help line
      {23, 2, 18, true},  {24, 9, 12, true},   // second-level pull-downs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "top " << c.top << ", " << c.items << " items");
    EXPECT_EQ(common::PullDownTop(c.top, c.items), c.placed);
    EXPECT_EQ(common::PullDownOnScreen(c.placed, c.items), c.onScreen);
  }
}

TEST(HostMenuGeometry, TitlesFiveToSevenOpenSubMenusToTheLeft) {
  const int columns[] = {9, 20, 31, 44, 43, 51, 51};
  const int directions[] = {1, 1, 1, 1, -1, -1, -1};
  for (int m = 1; m <= 7; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(HostMenuColumn[size_t(m)], columns[m - 1]);
    EXPECT_EQ(HostMenuDirection[size_t(m)], directions[m - 1]);
  }
}
