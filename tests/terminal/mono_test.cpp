// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's menu and help line on a terminal without colours and
// under NO_COLOR: the selection bar, a greyed item, a hot letter and plain
// text each look their own way, and NO_COLOR sends no colour at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"

using termtest::Emulator;
using termtest::ProgramOnPty;
using termtest::SgrParams;

namespace {

struct Look {
  bool reverse, bold, underline;
  bool operator==(const Look&) const = default;
};

// The look of the first cell of text on a row (0-based), found by its text.
Look LookOf(const Emulator& emu, int row, const std::string& text, int offset = 0) {
  std::string line = emu.RowText(row);
  size_t at = line.find(text);
  EXPECT_NE(at, std::string::npos) << text << " not on row " << row << ": " << line;
  if (at == std::string::npos) return {};
  // Columns, not bytes: count the characters before it.
  int col = 0;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
  VTermScreenCell c = emu.Cell(row, col + offset);
  return {bool(c.attrs.reverse), bool(c.attrs.bold), c.attrs.underline != 0};
}

bool AnyColour(const std::vector<int>& params) {
  for (int n : params)
    if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) return true;
  return false;
}

}  // namespace

TEST(Monochrome, TheMenuCuesAreFourLooksAndNoColourSendsNone) {
  std::string bin = MRDN_BIN_DIR;
  if (::access((bin + "/meridan").c_str(), X_OK) != 0) GTEST_SKIP() << "the launcher is not built";
  const testsupport::ScratchDir scratch(testsupport::ScratchDir::kStayOutside);
  ASSERT_TRUE(termtest::SetUpStation(bin, scratch.path()));
  const Look plain{true, false, false}, hot{true, false, true}, bar{false, true, false};
  const struct {
    const char* name;
    const char* term;
    bool noColour;
    Look greyed;  // the emulator has no dim: with dim a greyed item is reverse video, dim
    bool dimSent;
  } cases[] = {
      {"vt100", "vt100", false, {false, false, false}, false},
      {"NO_COLOR on xterm-256color", "xterm-256color", true, {true, false, false}, true},
      {"NO_COLOR on xterm", "xterm", true, {true, false, false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> env;
    if (c.noColour) env.push_back({"NO_COLOR", "1"});
    ProgramOnPty p({bin + "/meridan"}, scratch.path(), c.term, env);
    ASSERT_TRUE(p.WaitFor("Logbook")) << p.Screen().Text();
    p.Send("i");
    ASSERT_TRUE(p.WaitFor("About MERIDAN")) << p.Screen().Text();
    const Emulator& emu = p.Screen();
    EXPECT_EQ(LookOf(emu, 3, "Users manual"), bar);
    EXPECT_EQ(LookOf(emu, 4, "About MERIDAN", 1), c.greyed);
    EXPECT_EQ(LookOf(emu, 1, "Logbook"), hot);       // its hot letter
    EXPECT_EQ(LookOf(emu, 1, "Logbook", 1), plain);  // the rest of the item
    EXPECT_EQ(LookOf(emu, 24, "ESC"), hot);          // a key name of the help line
    EXPECT_EQ(LookOf(emu, 24, "-Menu bar"), plain);
    std::vector<int> params = SgrParams(p.Output());
    EXPECT_FALSE(AnyColour(params));
    bool dim = false;
    for (int n : params) dim = dim || n == 2;
    EXPECT_EQ(dim, c.dimSent);
    p.Send("\x1b");
    p.Send("\x1b");
  }
  // Without NO_COLOR the colour terminal keeps its colours.
  ProgramOnPty colour({bin + "/meridan"}, scratch.path(), "xterm-256color");
  ASSERT_TRUE(colour.WaitFor("Logbook"));
  EXPECT_TRUE(AnyColour(SgrParams(colour.Output())));
}
