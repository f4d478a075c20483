// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/machine/keyscript.h"

using namespace platform;

TEST(KeyScript, NamesTextAndWords) {
  // A key word carries the scan code in its high byte and the character in its low byte: Enter is
  // 0x1C0D, scan code 1C and character 0D. Keys without a character, such as F1 at 0x3B00, have a
  // zero low byte. Text outside ASCII becomes its code page 437 byte with scan code 0, so é gives
  // 0x0082.
  struct {
    const char* text;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"", {}},
      {"Enter esc TAB Space", {0x1C0D, 0x011B, 0x0F09, 0x3920}},
      {"F1 F2 F10 F12", {0x3B00, 0x3C00, 0x4400, 0x8600}},
      {"Up Down Left Right PgUp PgDn Home End Ins Del",
       {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4900, 0x5100, 0x4700, 0x4F00, 0x5200, 0x5300}},
      {"CtrlLeft CtrlRight Ctrl+R ctrl+y Backspace", {0x7300, 0x7400, 0x1312, 0x1519, 0x0E08}},
      {"Alt+x Alt+1 Alt+0", {0x2D00, 0x7800, 0x8100}},
      {"\"aZ1\"", {0x1E61, 0x2C5A, 0x0231}},
      {"\"a b\" Enter", {0x1E61, 0x3920, 0x3062, 0x1C0D}},
      {"\"say \\\"hi\\\"\"", {0x1F73, 0x1E61, 0x1579, 0x3920, 0x2822, 0x2368, 0x1769, 0x2822}},
      {"\"é│\"", {0x0082, 0x00B3}},
      {"0x1234 0xff", {0x1234, 0x00FF}},
  };
  for (auto& c : cases) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(c.text, keys, error)) << c.text << ": " << error;
    EXPECT_EQ(keys, c.keys) << c.text;
  }
}

TEST(KeyScript, MistakesAreReportedNotGuessed) {
  // One bad word fails the whole script, even after a good one; 0x12345 does not fit 16 bits.
  for (const char* text : {"Enter Foo", "\"open", "F13", "F0", "0x12345", "Ctrl+1", "F1x"}) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(text, keys, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}
