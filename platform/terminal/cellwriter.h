// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal side of the video page: turns the cells of the page into the
// bytes a terminal needs to show them, sending only what differs from what
// the terminal shows already (cursor moves, a colour change only where the
// colours change). It only builds bytes; the front end sends them in one
// write, and tests feed them into a terminal emulator.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/frontend.h"
#include "platform/machine/monolook.h"

namespace platform {

// What the terminal can show of the PC's colours.
enum class ColourMode {
  Mono,     // no colours: the looks of MonoLookOf
  Eight,    // 8 colours: bright text as bold, bright backgrounds lose brightness
  Sixteen,  // 16 foreground and 16 background colours
};

// What the terminal gets for each code page 437 code.
struct GlyphSet {
  std::array<std::string, 256> bytes;
  std::array<bool, 256> lineSet{};  // drawn from the terminal's line-drawing set
  std::string enterLineSet, leaveLineSet;
};

// For a terminal in the character set of the current locale (LC_CTYPE):
// box lines, shades and a few signs from the line-drawing set where the
// terminal's acsc string has them, other glyphs as the set's own
// characters, else a close ASCII character.
GlyphSet LocaleGlyphs(const std::string& acsc, const std::string& enterLineSet, const std::string& leaveLineSet);

struct TermCaps {
  ColourMode colours = ColourMode::Sixteen;
  bool dim = true;                         // the terminal has half-bright text (monochrome looks)
  std::shared_ptr<const GlyphSet> glyphs;  // none: UTF-8
  bool backColourErase = true;             // scrolled-in lines take the current background
  bool canScroll = true;                   // scroll region and scroll by n lines
};

// The page as the machine holds it.
struct PageView {
  int rows = 25, columns = 80;
  const uint8_t* cells = nullptr;  // rows * columns (character, attribute) pairs
  bool blink = true;               // attribute bit 7 blinks (else bright background)
  int cursorRow = 0, cursorCol = 0;
  bool cursorVisible = true;
};

// The active page of the machine now.
PageView CurrentPage();

// UTF-8 of the glyph the PC shows for a code page 437 code (00h as blank).
const std::string& GlyphUtf8(uint8_t code);

class CellWriter {
 public:
  CellWriter() { Reset(TermCaps{}, 25, 80); }
  // A terminal of termRows x termCols whose contents are unknown: the next
  // Render clears it and draws every cell.
  void Reset(const TermCaps& caps, int termRows, int termCols);
  // Forget what the terminal shows (it was cleared or written by others).
  void Invalidate();
  // The video BIOS is about to scroll a rectangle of the page (before):
  // move the same rows on the terminal when that costs less than redrawing.
  void Scroll(const ScrollOp& op, const PageView& before);
  // Bring the terminal up to the page: changed cells and the cursor.
  void Render(const PageView& page);

  // Bytes built so far, to be sent; Take empties them.
  const std::string& Pending() const { return out_; }
  std::string Take();
  // Appends bytes of the caller's own (a message) and forgets what the
  // terminal shows, so the next Render redraws.
  void AppendRaw(const std::string& bytes);

  const TermCaps& Caps() const { return caps_; }
  int TermRows() const { return termRows_; }
  int TermCols() const { return termCols_; }

  // Packed (glyph, visible colours) of a cell; cells that look the same
  // have the same key, so blanks that differ only in text colour are equal.
  uint32_t VisualKey(uint8_t ch, uint8_t attr, bool blink) const {
    const AttrKeys& k = attrKeys_[blink][attr];
    if (k.hides) return ' ' | k.blank;
    if (ch == ' ' || ch == 0x00) return ' ' | k.blank;
    if (ch == 0xFF) return 0xFF | k.blank;
    return ch | k.glyph;
  }

 private:
  struct Pen {
    uint8_t fg = 7, bg = 0;  // ANSI order
    bool bold = false, blink = false, reverse = false, underline = false, dim = false;
    bool operator==(const Pen&) const = default;
  };
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  // The key bits of an attribute (looked up per cell; worked out at Reset).
  struct AttrKeys {
    uint32_t glyph = 0, blank = 0;
    bool hides = false;  // text in these colours cannot be seen
  };
  uint32_t WorkOutKey(uint8_t ch, uint8_t attr, bool blink) const;

  const std::string& Glyph(uint8_t code) const { return caps_.glyphs ? caps_.glyphs->bytes[code] : GlyphUtf8(code); }
  void LeaveLineSet();
  Pen PenOfKey(uint32_t key) const;
  // Whether a cell looks right in that pen (a blank only needs its background).
  bool Fits(const Pen& pen, uint32_t key) const;
  // The pen to write a cell in, given the glyph written after it (or kUnknown).
  Pen PenFor(uint32_t key, uint32_t next) const;
  void SetPen(const Pen& pen);
  // The shortest bytes that take the cursor there: none, CR, line feeds,
  // relative moves or an absolute one.
  std::string MoveBytes(int row, int col) const;
  void MoveTo(int row, int col);
  void PutCell(int row, int col, uint32_t key, uint32_t next);
  // What the terminal shows and where its pen and cursor are, with the
  // bytes that led there.
  struct Shown {
    std::vector<uint32_t> cells;
    bool penKnown = false;
    Pen pen;
    int row = -1, col = -1;
    std::string out;
  };
  void SwapState(Shown& other);
  void ScrollShown(const ScrollOp& op, const PageView& before);
  void RenderCells(const PageView& page);
  void ShowCursor(const PageView& page);
  // What the screen shows after our clear, or kUnknown.
  uint32_t ClearKey(const PageView& page) const;

  TermCaps caps_;
  std::array<std::array<AttrKeys, 256>, 2> attrKeys_{};
  int keysFor_ = -1;  // the colour mode (and dim) attrKeys_ were worked out for
  int termRows_ = 0, termCols_ = 0;
  bool clearFirst_ = true;
  std::vector<uint32_t> shown_;  // what the terminal shows, page-sized
  int shownRows_ = 0, shownCols_ = 0;
  bool penKnown_ = false;
  Pen pen_;
  int curRow_ = -1, curCol_ = -1;  // -1: unknown
  int cursorShown_ = -1;           // -1 unknown, 0 hidden, 1 shown
  std::string out_;
  bool lineSet_ = false;   // the terminal draws from its line-drawing set now
  bool scrolled_ = false;  // alt_ is the terminal after the scrolls since the last Render
  Shown alt_;
};

}  // namespace platform
