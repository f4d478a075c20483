// SPDX-License-Identifier: GPL-3.0-or-later
// The cell writer's bytes, fed into a terminal emulator: what a person sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/frontend.h"
#include "platform/machine/machine.h"
#include "platform/os/cp437.h"
#include "platform/terminal/cellwriter.h"
#include "tests/support/terminal_harness.h"

using namespace platform;
using termtest::Emulator;

namespace {

// PC colour number -> ANSI colour number, as a person would look it up.
constexpr int kAnsiOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

struct Page {
  int rows = 25, cols = 80;
  std::vector<uint8_t> cells;
  bool blink = false;
  int curRow = 0, curCol = 0;
  bool curVisible = false;
  Page() : cells(size_t(25 * 80 * 2)) {
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void Put(int r, int c, uint8_t ch, uint8_t attr) {
    cells[size_t(r * cols + c) * 2] = ch;
    cells[size_t(r * cols + c) * 2 + 1] = attr;
  }
  uint8_t Ch(int r, int c) const { return cells[size_t(r * cols + c) * 2]; }
  uint8_t Attr(int r, int c) const { return cells[size_t(r * cols + c) * 2 + 1]; }
  PageView View() const {
    PageView v;
    v.rows = rows;
    v.columns = cols;
    v.cells = cells.data();
    v.blink = blink;
    v.cursorRow = curRow;
    v.cursorCol = curCol;
    v.cursorVisible = curVisible;
    return v;
  }
};

struct Rig {
  CellWriter writer;
  Emulator emu;
  explicit Rig(ColourMode mode = ColourMode::Sixteen, bool bce = true, int rows = 25, int cols = 80)
      : emu(rows, cols) {
    TermCaps caps;
    caps.colours = mode;
    caps.backColourErase = bce;
    writer.Reset(caps, rows, cols);
  }
  size_t Render(const PageView& v) {
    writer.Render(v);
    std::string bytes = writer.Take();
    emu.Feed(bytes);
    return bytes.size();
  }
};

uint32_t Expected(uint8_t ch) { return ch == 0 ? 0x20 : uint32_t(Cp437ToUnicode(ch)); }

// Every cell shows its glyph in its colours (16-colour terminal).
void ExpectShows(const Emulator& emu, const Page& page) {
  for (int r = 0; r < page.rows; ++r)
    for (int c = 0; c < page.cols; ++c) {
      uint8_t ch = page.Ch(r, c), attr = page.Attr(r, c);
      ASSERT_EQ(emu.Char(r, c), Expected(ch)) << "row " << r << " col " << c;
      int bg = page.blink ? (attr >> 4) & 7 : attr >> 4;
      ASSERT_EQ(emu.Bg(r, c), kAnsiOfPc[bg]) << "row " << r << " col " << c;
      if (ch != 0x20 && ch != 0 && ch != 0xFF) {  // these three have no text pixels
        ASSERT_EQ(emu.Fg(r, c), kAnsiOfPc[attr & 15]) << "row " << r << " col " << c;
      }
    }
}

}  // namespace

TEST(CellWriter, ShowsAll256CodesAsTheirGlyphs) {
  Page page;
  for (int code = 0; code < 256; ++code) page.Put(code / 64, code % 64, uint8_t(code), 0x1F);
  Rig rig;
  rig.Render(page.View());
  ExpectShows(rig.emu, page);
  // Spot checks a person would make: the help-line arrows, box corners,
  // the blank for 00h and the house for 7Fh.
  struct {
    uint8_t code;
    uint32_t glyph;
  } spots[] = {{0x00, U' '}, {0x01, U'☺'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'}, {0x1B, U'←'},     {0x7F, U'⌂'},
               {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'},     {0xDA, U'┌'},
               {0xD9, U'┘'}, {0xDB, U'█'}, {0xB0, U'░'}, {0xE1, U'ß'}, {0x82, U'é'}, {0xFF, U'\u00A0'}};
  for (auto s : spots) EXPECT_EQ(rig.emu.Char(s.code / 64, s.code % 64), s.glyph) << int(s.code);
}

TEST(CellWriter, SixteenColoursInPcOrderWithBrightBackgrounds) {
  Page page;
  for (int a = 0; a < 256; ++a) page.Put(a / 16, (a % 16) * 2, 'X', uint8_t(a));
  Rig rig;
  rig.Render(page.View());
  ExpectShows(rig.emu, page);
  // PC 1 is blue and 4 is red; 1Eh is yellow on blue, 4Fh bright white on red.
  EXPECT_EQ(rig.emu.Fg(1, 28), 11);
  EXPECT_EQ(rig.emu.Bg(1, 28), 4);
  EXPECT_EQ(rig.emu.Fg(4, 30), 15);
  EXPECT_EQ(rig.emu.Bg(4, 30), 1);
  // Blink off: 9Fh is bright white on bright blue, not blinking.
  EXPECT_EQ(rig.emu.Bg(9, 30), 12);
  EXPECT_FALSE(rig.emu.Cell(9, 30).attrs.blink);
}

TEST(CellWriter, BlinkOnMakesBitSevenBlinkInsteadOfBrightBackground) {
  Page page;
  page.blink = true;
  for (int a = 0; a < 256; ++a) page.Put(a / 16, (a % 16) * 2, 'X', uint8_t(a));
  Rig rig;
  rig.Render(page.View());
  ExpectShows(rig.emu, page);
  EXPECT_TRUE(rig.emu.Cell(9, 30).attrs.blink);   // 9Fh
  EXPECT_EQ(rig.emu.Bg(9, 30), 4);                // blue, not bright blue
  EXPECT_FALSE(rig.emu.Cell(1, 30).attrs.blink);  // 1Fh
}

TEST(CellWriter, EightColourTerminalShowsBrightTextAsBold) {
  Page page;
  for (int a = 0; a < 256; ++a) page.Put(a / 16, (a % 16) * 2, 'X', uint8_t(a));
  Rig rig(ColourMode::Eight);
  rig.Render(page.View());
  for (int a = 0; a < 256; ++a) {
    VTermScreenCell c = rig.emu.Cell(a / 16, (a % 16) * 2);
    SCOPED_TRACE(a);
    EXPECT_EQ(rig.emu.Fg(a / 16, (a % 16) * 2), kAnsiOfPc[a & 7]);
    EXPECT_EQ(rig.emu.Bg(a / 16, (a % 16) * 2), kAnsiOfPc[(a >> 4) & 7]);
    EXPECT_EQ(bool(c.attrs.bold), (a & 8) != 0);
  }
}

TEST(CellWriter, MonochromeTerminalInvertsLightBackgrounds) {
  struct {
    uint8_t attr;
    bool reverse, bold;
    uint32_t shown;
  } cases[] = {
      {0x07, false, false, U'A'}, {0x70, true, false, U'A'},  {0x0F, false, true, U'A'},  {0x1F, false, true, U'A'},
      {0x30, true, false, U'A'},  {0x00, false, false, U' '}, {0x77, false, false, U' '}, {0x4E, false, true, U'A'},
  };
  Page page;
  for (size_t i = 0; i < std::size(cases); ++i) page.Put(0, int(i) * 2, 'A', cases[i].attr);
  Rig rig(ColourMode::Mono);
  rig.Render(page.View());
  for (size_t i = 0; i < std::size(cases); ++i) {
    VTermScreenCell c = rig.emu.Cell(0, int(i) * 2);
    SCOPED_TRACE(int(cases[i].attr));
    EXPECT_EQ(bool(c.attrs.reverse), cases[i].reverse);
    EXPECT_EQ(bool(c.attrs.bold), cases[i].bold);
    EXPECT_EQ(rig.emu.Char(0, int(i) * 2), cases[i].shown);
    EXPECT_EQ(rig.emu.Fg(0, int(i) * 2), -1);  // no colours sent
  }
}

// The menus' four cues on a terminal without colours (and under NO_COLOR):
// plain item text, its hot letter, a greyed item and the selection bar
// look different from one another, with or without dim; so do the help
// line's text and key names, the browser's list and bar, the record
// form's labels, field texts and the field being edited, and the error
// report's text and title.
TEST(CellWriter, MonochromeLooksKeepEveryCueApart) {
  struct Look {
    bool reverse, bold, underline, dim;
  };
  const Look plain{true, false, false, false}, hot{true, false, true, false}, bar{false, true, false, false};
  const struct {
    const char* where;
    uint8_t attr;
    Look withDim, withoutDim;
  } cases[] = {
      {"menu item", 0x70, plain, plain},
      {"hot letter", 0x74, hot, hot},
      {"greyed item", 0x78, {true, false, false, true}, {false, false, false, false}},
      {"selection bar", 0x0F, bar, bar},
      {"help line key", 0x74, hot, hot},
      {"topic menu title", 0x30, plain, plain},
      {"hot letter on cyan", 0x34, hot, hot},
      {"browser list", 0x4F, bar, bar},
      {"record form field", 0x47, {false, false, false, false}, {false, false, false, false}},
      {"error report", 0x2F, bar, bar},
  };
  for (bool dim : {true, false}) {
    SCOPED_TRACE(dim ? "with dim" : "without dim");
    Page page;
    for (size_t i = 0; i < std::size(cases); ++i) page.Put(0, int(i) * 2, 'A', cases[i].attr);
    CellWriter writer;
    TermCaps caps;
    caps.colours = ColourMode::Mono;
    caps.dim = dim;
    writer.Reset(caps, 25, 80);
    writer.Render(page.View());
    std::string bytes = writer.Take();
    Emulator emu;
    emu.Feed(bytes);
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].where);
      const Look& want = dim ? cases[i].withDim : cases[i].withoutDim;
      VTermScreenCell c = emu.Cell(0, int(i) * 2);
      EXPECT_EQ(bool(c.attrs.reverse), want.reverse);
      EXPECT_EQ(bool(c.attrs.bold), want.bold);
      EXPECT_EQ(c.attrs.underline != 0, want.underline);
      MonoLook look = MonoLookOf(cases[i].attr, true, dim);
      EXPECT_EQ(look.dim, want.dim);  // the emulator has no dim: the look says
      EXPECT_EQ(emu.Fg(0, int(i) * 2), -1);
    }
    // Dim goes out as SGR 2 only where a terminal has it; no colour ever.
    std::vector<int> params = termtest::SgrParams(bytes);
    EXPECT_EQ(std::count(params.begin(), params.end(), 2) > 0, dim);
    for (int n : params) EXPECT_FALSE((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) << "colour " << n;
    // The four menu cues are four looks.
    const Look* menu[] = {&cases[0].withDim, &cases[1].withDim, &cases[2].withDim, &cases[3].withDim};
    if (!dim) menu[2] = &cases[2].withoutDim;
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b)
        EXPECT_FALSE(menu[a]->reverse == menu[b]->reverse && menu[a]->bold == menu[b]->bold &&
                     menu[a]->underline == menu[b]->underline && menu[a]->dim == menu[b]->dim)
            << a << " and " << b;
  }
}

TEST(CellWriter, BottomRightCellIsDrawnWithoutScrollingTheScreen) {
  Page page;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) page.Put(r, c, uint8_t('A' + r), 0x70);
  page.Put(24, 79, 0x19, 0x4F);
  Rig rig;
  rig.emu.Feed("\x1b[?7l");  // as the front end leaves the terminal
  rig.Render(page.View());
  EXPECT_EQ(rig.emu.Char(24, 79), U'↓');
  EXPECT_EQ(rig.emu.Char(0, 0), U'A');
  EXPECT_EQ(rig.emu.LinesPushedOff(), 0);
  // Even a terminal that wraps at the margin keeps its first line.
  Rig wrapping;
  wrapping.Render(page.View());
  page.Put(24, 78, 'x', 0x07);
  wrapping.Render(page.View());
  EXPECT_EQ(wrapping.emu.LinesPushedOff(), 0);
  EXPECT_EQ(wrapping.emu.Char(24, 79), U'↓');
  EXPECT_EQ(wrapping.emu.Char(0, 0), U'A');
}

TEST(CellWriter, SendsOnlyWhatChanged) {
  Page page;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) page.Put(r, c, uint8_t('a' + (r + c) % 26), uint8_t(0x17 + r));
  Rig rig;
  size_t full = rig.Render(page.View());
  EXPECT_GT(full, 2000u);
  EXPECT_EQ(rig.Render(page.View()), 0u) << "nothing changed, nothing sent";
  page.Put(12, 40, 0xC9, 0x4E);  // a box corner in a new colour
  size_t one = rig.Render(page.View());
  EXPECT_LT(one, 32u);
  ExpectShows(rig.emu, page);
  // A blank that only changes its (invisible) text colour is not sent.
  page.Put(3, 3, ' ', 0x1F);
  page.Put(3, 4, ' ', 0x17 + 3);
  Page before = page;
  rig.Render(page.View());
  page.Put(3, 3, ' ', 0x1E);
  EXPECT_EQ(rig.Render(page.View()), 0u);
}

TEST(CellWriter, IncrementalRendersAlwaysMatchThePage) {
  // Random edits in random colours, rendered in between, with blink
  // switched now and then: the terminal must always show the page.
  std::mt19937 rng(7);
  Page page;
  Rig rig;
  rig.Render(page.View());
  for (int round = 0; round < 60; ++round) {
    int edits = 1 + int(rng() % 40);
    for (int e = 0; e < edits; ++e) {
      int r = int(rng() % 25), c = int(rng() % 80), len = 1 + int(rng() % 12);
      uint8_t attr = uint8_t(rng() % 256);
      for (int i = 0; i < len && c + i < 80; ++i) page.Put(r, c + i, uint8_t(rng() % 256), attr);
    }
    if (round % 17 == 16) page.blink = !page.blink;
    page.curRow = int(rng() % 25);
    page.curCol = int(rng() % 80);
    page.curVisible = rng() % 2;
    rig.Render(page.View());
    SCOPED_TRACE(round);
    ExpectShows(rig.emu, page);
    if (page.curVisible) {
      int r, c;
      rig.emu.Cursor(r, c);
      EXPECT_EQ(r, page.curRow);
      EXPECT_EQ(c, page.curCol);
    }
    EXPECT_EQ(rig.emu.CursorVisible(), page.curVisible);
  }
}

namespace {

// A front end that only forwards the BIOS scrolls to a writer, so that the
// machine's own video services drive it.
struct ScrollingRig : FrontEnd {
  CellWriter writer;
  Emulator emu;
  size_t bytes = 0;
  explicit ScrollingRig(bool bce, int rows = 25, int cols = 80) : emu(rows, cols) {
    TermCaps caps;
    caps.backColourErase = bce;
    writer.Reset(caps, rows, cols);
    AttachFrontEnd(this);
  }
  ~ScrollingRig() override { AttachFrontEnd(nullptr); }
  void Show() override {
    writer.Render(CurrentPage());
    std::string out = writer.Take();
    bytes += out.size();
    emu.Feed(out);
  }
  void WaitForInput(int) override {}
  void OnScroll(const ScrollOp& op) override { writer.Scroll(op, CurrentPage()); }
};

void Scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attr) {
  Regs r;
  r.set_ah(up ? 0x06 : 0x07);
  r.set_al(uint8_t(lines));
  r.set_bh(attr);
  r.cx = uint16_t((top << 8) | left);
  r.dx = uint16_t((bottom << 8) | right);
  Int10(r);
}

void FillText(int seed) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      PokeB(kColourVideoSeg, uint16_t((r * 80 + c) * 2), uint8_t('!' + (r * 7 + c + seed) % 90));
      PokeB(kColourVideoSeg, uint16_t((r * 80 + c) * 2 + 1), uint8_t(r == 0 || r == 24 ? 0x70 : 0x1E));
    }
}

void ExpectShowsMachinePage(const Emulator& emu) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      uint8_t ch = CellChar(r, c), attr = CellAttr(r, c);
      ASSERT_EQ(emu.Char(r, c), Expected(ch)) << "row " << r << " col " << c;
      ASSERT_EQ(emu.Bg(r, c), kAnsiOfPc[BlinkEnabled() ? (attr >> 4) & 7 : attr >> 4]) << "row " << r << " col " << c;
      if (ch != 0x20 && ch != 0 && ch != 0xFF) {  // these three have no text pixels
        ASSERT_EQ(emu.Fg(r, c), kAnsiOfPc[attr & 15]) << "row " << r << " col " << c;
      }
    }
}

}  // namespace

TEST(CellWriter, ScrollingALineCostsAboutOneLine) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "bce" : "no bce");
    ResetMachine();
    ScrollingRig rig(bce);
    FillText(0);
    rig.Show();
    // A viewer steps one line: rows 1..23 move up, a new line comes in.
    for (int step = 0; step < 5; ++step) {
      size_t before = rig.bytes;
      Scroll(true, 1, 1, 0, 23, 79, 0x1E);
      for (int c = 0; c < 80; ++c)
        PokeB(kColourVideoSeg, uint16_t((23 * 80 + c) * 2), uint8_t('a' + (c + step) % 26));
      rig.Show();
      EXPECT_LT(rig.bytes - before, 200u) << "step " << step;
      ExpectShowsMachinePage(rig.emu);
    }
    // And back down.
    size_t before = rig.bytes;
    Scroll(false, 2, 1, 0, 23, 79, 0x1E);
    rig.Show();
    EXPECT_LT(rig.bytes - before, 250u);
    ExpectShowsMachinePage(rig.emu);
  }
}

TEST(CellWriter, NarrowScrollRepairsWhatTheTerminalMovedBeside) {
  // A window in the middle scrolls; the terminal can only move whole lines,
  // so what stands left and right of it must be put back.
  ResetMachine();
  ScrollingRig rig(true);
  FillText(3);
  rig.Show();
  Scroll(true, 1, 5, 10, 20, 69, 0x4F);
  rig.Show();
  ExpectShowsMachinePage(rig.emu);
  Scroll(false, 3, 2, 0, 22, 79, 0x30);
  Scroll(true, 0, 10, 10, 12, 12, 0x20);  // clear
  rig.Show();
  ExpectShowsMachinePage(rig.emu);
  // A tiny window on a busy screen is cheaper to redraw than to scroll.
  size_t before = rig.bytes;
  Scroll(true, 1, 3, 30, 6, 33, 0x07);
  rig.Show();
  EXPECT_LT(rig.bytes - before, 120u);
  ExpectShowsMachinePage(rig.emu);
}

TEST(CellWriter, ScrollingOnAWiderTerminalKeepsTheSideBlank) {
  ResetMachine();
  ScrollingRig rig(true, 40, 120);
  FillText(5);
  rig.Show();
  for (int step = 0; step < 3; ++step) {
    size_t before = rig.bytes;
    Scroll(true, 1, 1, 0, 23, 79, 0x4E);
    for (int c = 0; c < 80; ++c) PokeB(kColourVideoSeg, uint16_t((23 * 80 + c) * 2), uint8_t('a' + (c + step) % 26));
    rig.Show();
    EXPECT_LT(rig.bytes - before, 250u) << "step " << step;
  }
  Scroll(false, 2, 3, 0, 20, 79, 0x30);
  rig.Show();
  ExpectShowsMachinePage(rig.emu);
  // Beside and below the page the terminal stays blank in its own colours.
  for (int r = 0; r < 40; ++r)
    for (int c = r < 25 ? 80 : 0; c < 120; ++c) {
      ASSERT_EQ(rig.emu.Char(r, c), U' ') << r << "," << c;
      ASSERT_EQ(rig.emu.Bg(r, c), -1) << r << "," << c;
    }
}

TEST(CellWriter, RandomScrollsAndEditsAlwaysEndAsThePage) {
  // Scrolls of random rectangles, edits and shows in random order, on
  // terminals with and without back-colour erase and wider than the page.
  struct {
    bool bce;
    int cols;
  } rigs[] = {{true, 80}, {false, 80}, {true, 100}};
  for (auto rc : rigs) {
    SCOPED_TRACE(std::to_string(rc.cols) + (rc.bce ? " bce" : " no bce"));
    std::mt19937 rng(rc.cols + rc.bce);
    ResetMachine();
    ScrollingRig rig(rc.bce, 25, rc.cols);
    FillText(1);
    rig.Show();
    for (int round = 0; round < 300; ++round) {
      switch (rng() % 4) {
        case 0: {
          int top = int(rng() % 25), bottom = top + int(rng() % (25 - top));
          int left = int(rng() % 80), right = left + int(rng() % (80 - left));
          if (rng() % 3 == 0) left = 0, right = 79;
          Scroll(rng() % 2, int(rng() % 4), top, left, bottom, right, uint8_t(rng()));
          break;
        }
        case 1:
          for (int e = int(rng() % 30); e > 0; --e)
            PokeW(kColourVideoSeg, uint16_t((rng() % 2000) * 2), uint16_t(rng()));
          break;
        case 2:
          if (rng() % 8 == 0) {
            Regs b;
            b.ax = 0x1003;
            b.set_bl(uint8_t(rng() % 2));
            Int10(b);
          }
          break;
        default:
          rig.Show();
          ExpectShowsMachinePage(rig.emu);
          if (HasFatalFailure()) return;
      }
    }
    rig.Show();
    ExpectShowsMachinePage(rig.emu);
  }
}

namespace {

// What a person sees of a cell on an 8-colour or a monochrome terminal,
// checked against the emulator: the glyph, the background (8 colours) or
// reverse video (monochrome) of every cell, blanks included, and the text
// colour and brightness (bold) of every cell that shows text.
void ExpectSeenWithout16Colours(const Emulator& emu, const Page& page, ColourMode mode) {
  // Dark to light: black blue green cyan red magenta brown grey.
  static const int lum[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (int r = 0; r < page.rows; ++r)
    for (int c = 0; c < page.cols; ++c) {
      uint8_t ch = page.Ch(r, c), attr = page.Attr(r, c);
      uint8_t fg = attr & 15, bg = (attr >> 4) & 7;
      bool hidden = mode == ColourMode::Mono && (fg & 7) == bg && !(fg & 8);
      bool text = !hidden && ch != 0x20 && ch != 0 && ch != 0xFF;
      VTermScreenCell cell = emu.Cell(r, c);
      uint32_t shown = hidden ? U' ' : Expected(ch);
      ASSERT_EQ(emu.Char(r, c), shown) << "row " << r << " col " << c;
      if (mode == ColourMode::Eight) {
        ASSERT_EQ(emu.Bg(r, c), kAnsiOfPc[bg]) << "row " << r << " col " << c;
        if (text) {
          ASSERT_EQ(emu.Fg(r, c), kAnsiOfPc[fg & 7]) << "row " << r << " col " << c;
          ASSERT_EQ(bool(cell.attrs.bold), (fg & 8) != 0) << "row " << r << " col " << c;
        }
      } else {
        // Dark grey text counts as just darker than light grey.
        double fgLum = fg == 8 ? 6.5 : lum[fg & 7] + ((fg & 8) ? 8 : 0);
        bool reverse = lum[bg] > fgLum;
        ASSERT_EQ(bool(cell.attrs.reverse), reverse) << "row " << r << " col " << c;
        // Bold lights the background of reverse video on many terminals.
        if (text || reverse) {
          ASSERT_EQ(bool(cell.attrs.bold), text && !reverse && (fg & 8)) << "row " << r << " col " << c;
        }
        // Coloured text on a light background is underlined; a blank never.
        ASSERT_EQ(cell.attrs.underline != 0, text && reverse && fg != 0 && fg != 8) << "row " << r << " col " << c;
        ASSERT_EQ(emu.Fg(r, c), -1);
        ASSERT_EQ(emu.Bg(r, c), -1);
      }
    }
}

}  // namespace

TEST(CellWriter, EightColourAndMonochromeTerminalsShowTheSameAfterEveryChange) {
  // Random text, blanks and no-pixel glyphs in random colours, rendered
  // over and over: blanks may take any text colour, but never a visible
  // background, reverse video or bold that the page does not have.
  for (ColourMode mode : {ColourMode::Eight, ColourMode::Mono}) {
    SCOPED_TRACE(mode == ColourMode::Eight ? "8 colours" : "monochrome");
    std::mt19937 rng(mode == ColourMode::Eight ? 11 : 12);
    static const uint8_t glyphs[] = {' ', 0x00, 0xFF, 'A', 'x', 0xC4, 0xDB, ' ', ' ', '.'};
    Page page;
    page.blink = true;
    Rig rig(mode);
    for (int round = 0; round < 80; ++round) {
      for (int e = 1 + int(rng() % 30); e > 0; --e) {
        int r = int(rng() % 25), c = int(rng() % 80), len = 1 + int(rng() % 15);
        uint8_t attr = uint8_t(rng() % 128);  // bit 7 would blink
        for (int i = 0; i < len && c + i < 80; ++i) page.Put(r, c + i, glyphs[rng() % std::size(glyphs)], attr);
      }
      rig.Render(page.View());
      SCOPED_TRACE(round);
      ExpectSeenWithout16Colours(rig.emu, page, mode);
      if (HasFatalFailure()) return;
    }
  }
}
