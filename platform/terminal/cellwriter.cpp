// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/cellwriter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cwchar>

#include "platform/machine/machine.h"
#include "platform/os/cp437.h"

namespace platform {
namespace {

// PC colour numbers run blue-green-red in bits 0-2, ANSI numbers red-green-blue.
uint8_t AnsiOf(uint8_t pc) { return uint8_t(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8)); }

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0x00; }
// Glyphs without a single foreground pixel: only their background shows.
bool IsColourless(uint8_t ch) { return IsBlank(ch) || ch == 0xFF; }

// Key bits beside the glyph and the pen: what a cell leaves free.
constexpr uint32_t kFgAny = 1u << 19, kBoldAny = 1u << 20, kBlinkAny = 1u << 21;
// The monochrome pen's underline and dim.
constexpr int kUnderlineBit = 22, kDimBit = 23;

std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n > 1) s += std::to_string(n);
  s += final;
  return s;
}

// Sideways within a row by the shortest means: backspaces or a relative move.
std::string Sideways(int from, int to) {
  if (to == from) return {};
  if (to > from) return Csi(to - from, 'C');
  if (from - to <= 3) return std::string(size_t(from - to), '\b');
  return Csi(from - to, 'D');
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

PageView CurrentPage() {
  PageView v;
  v.rows = ScreenRows();
  v.columns = ScreenColumns();
  v.cells = MemoryAt(VideoSegment(), PeekW(kBiosDataSeg, bda::kPageStart));
  v.blink = BlinkEnabled();
  CursorPosition(v.cursorRow, v.cursorCol);
  v.cursorVisible = CursorVisible();
  return v;
}

const std::string& GlyphUtf8(uint8_t code) {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int c = 0; c < 256; ++c) AppendUtf8(t[c], Cp437ToUnicode(uint8_t(c)));
    return t;
  }();
  return table[code];
}

GlyphSet LocaleGlyphs(const std::string& acsc, const std::string& enterLineSet, const std::string& leaveLineSet) {
  GlyphSet set;
  set.enterLineSet = enterLineSet;
  set.leaveLineSet = leaveLineSet;
  // acsc pairs a line-drawing character with what the terminal takes for it.
  std::array<char, 128> lineChar{};
  if (!enterLineSet.empty() && !leaveLineSet.empty())
    for (size_t i = 0; i + 1 < acsc.size(); i += 2)
      if (uint8_t(acsc[i]) < 128) lineChar[uint8_t(acsc[i])] = acsc[i + 1];
  for (int code = 0; code < 256; ++code) {
    char32_t u = code == 0 ? U' ' : Cp437ToUnicode(uint8_t(code));
    char line = Cp437ToLineDrawing(uint8_t(code));
    char drawn = line ? lineChar[uint8_t(line)] : 0;
    bool boxLine = code >= 0xB0 && code <= 0xDF;
    std::string own;
    std::mbstate_t state{};
    char buf[MB_LEN_MAX];
    size_t n = std::wcrtomb(buf, wchar_t(u), &state);
    if (n != size_t(-1) && n > 0) own.assign(buf, n);
    if (drawn && (boxLine || own.empty())) {
      set.bytes[code] = std::string(1, drawn);
      set.lineSet[code] = true;
    } else if (!own.empty()) {
      set.bytes[code] = own;
    } else {
      set.bytes[code] = std::string(1, Cp437ToAscii(uint8_t(code)));
    }
  }
  return set;
}

void CellWriter::LeaveLineSet() {
  if (!lineSet_) return;
  out_ += caps_.glyphs->leaveLineSet;
  lineSet_ = false;
}

uint32_t CellWriter::WorkOutKey(uint8_t ch, uint8_t attr, bool blink) const {
  uint8_t fgPc = attr & 0x0F;
  uint8_t bgPc = (attr >> 4) & (blink ? 0x07 : 0x0F);
  bool blinking = blink && (attr & 0x80);
  uint32_t fg = 0, bg = 0, bold = 0, rev = 0, underline = 0, dim = 0;
  switch (caps_.colours) {
    case ColourMode::Sixteen:
      fg = AnsiOf(fgPc);
      bg = AnsiOf(bgPc);
      break;
    case ColourMode::Eight:
      fg = AnsiOf(fgPc & 7);
      bold = (fgPc & 8) ? 1 : 0;
      bg = AnsiOf(bgPc & 7);
      break;
    case ColourMode::Mono: {
      MonoLook look = MonoLookOf(attr, blink, caps_.dim);
      if (look.hidden) ch = ' ';
      rev = look.reverse;
      bold = look.bold;
      underline = look.underline;
      dim = look.dim;
      break;
    }
  }
  uint32_t free = 0;
  if (IsColourless(ch)) {
    // Only the background of a blank shows: its text colour, and where
    // nothing else depends on them its brightness and blinking, are free.
    if (IsBlank(ch)) ch = ' ';
    bool reversed = rev != 0;
    if (caps_.colours != ColourMode::Mono) fg = 0;
    bold = 0;
    blinking = false;
    // A blank shows no underline; dim reverse video dims its background.
    underline = 0;
    if (!reversed) dim = 0;
    free = kFgAny;
    // Bright or blinking reverse video can light the background itself.
    if (!reversed) free |= kBoldAny;
    if (caps_.colours == ColourMode::Sixteen) free |= kBlinkAny;
  }
  return uint32_t(ch) | (fg << 8) | (bg << 12) | (bold << 16) | (uint32_t(blinking) << 17) | (rev << 18) |
         (underline << kUnderlineBit) | (dim << kDimBit) | free;
}

CellWriter::Pen CellWriter::PenOfKey(uint32_t key) const {
  Pen p;
  p.fg = uint8_t((key >> 8) & 0x0F);
  p.bg = uint8_t((key >> 12) & 0x0F);
  p.bold = (key >> 16) & 1;
  p.blink = (key >> 17) & 1;
  p.reverse = (key >> 18) & 1;
  p.underline = (key >> kUnderlineBit) & 1;
  p.dim = (key >> kDimBit) & 1;
  return p;
}

void CellWriter::Reset(const TermCaps& caps, int termRows, int termCols) {
  caps_ = caps;
  termRows_ = termRows;
  termCols_ = termCols;
  // Every cell's key is its glyph with the key of its attribute, or the
  // blank's key where the glyph shows no text (or the colours hide it).
  const int keysFor = int(caps.colours) * 2 + (caps.dim ? 1 : 0);
  if (keysFor_ == keysFor) {
    Invalidate();
    return;
  }
  keysFor_ = keysFor;
  for (int b = 0; b < 2; ++b)
    for (int a = 0; a < 256; ++a) {
      AttrKeys& k = attrKeys_[size_t(b)][size_t(a)];
      k.glyph = WorkOutKey('A', uint8_t(a), b != 0) & ~0xFFu;
      k.blank = WorkOutKey(' ', uint8_t(a), b != 0) & ~0xFFu;
      k.hides = (WorkOutKey('A', uint8_t(a), b != 0) & 0xFF) == ' ';
    }
  Invalidate();
}

void CellWriter::Invalidate() {
  clearFirst_ = true;
  scrolled_ = false;
  alt_ = Shown{};
  penKnown_ = false;
  curRow_ = curCol_ = -1;
  cursorShown_ = -1;
  std::fill(shown_.begin(), shown_.end(), kUnknown);
}

std::string CellWriter::Take() {
  std::string s;
  s.swap(out_);
  return s;
}

void CellWriter::AppendRaw(const std::string& bytes) {
  out_ += bytes;
  Invalidate();
}

bool CellWriter::Fits(const Pen& p, uint32_t key) const {
  Pen k = PenOfKey(key);
  return p.bg == k.bg && p.reverse == k.reverse && p.underline == k.underline && p.dim == k.dim &&
         ((key & kFgAny) || p.fg == k.fg) && ((key & kBoldAny) || p.bold == k.bold) &&
         ((key & kBlinkAny) || p.blink == k.blink);
}

CellWriter::Pen CellWriter::PenFor(uint32_t key, uint32_t next) const {
  if (penKnown_ && Fits(pen_, key)) return pen_;
  Pen p = PenOfKey(key);
  // What a blank leaves free is taken from the glyph that follows it in the
  // same background (so one change serves both), else from the pen now.
  Pen from = pen_;
  bool use = penKnown_;
  if (next != kUnknown && !(next & kFgAny) && Fits(PenOfKey(next), key)) {
    from = PenOfKey(next);
    use = true;
  }
  if (use) {
    if (key & kFgAny) p.fg = from.fg;
    if (key & kBoldAny) p.bold = from.bold;
    if (key & kBlinkAny) p.blink = from.blink;
  }
  return p;
}

void CellWriter::SetPen(const Pen& p) {
  if (penKnown_ && p == pen_) return;
  std::string params;
  auto add = [&](int n) {
    if (!params.empty()) params += ';';
    AppendNumber(params, n);
  };
  bool colours = caps_.colours != ColourMode::Mono;
  if (!penKnown_) {
    add(0);
    if (p.bold) add(1);
    if (p.dim) add(2);
    if (p.underline) add(4);
    if (p.blink) add(5);
    if (p.reverse) add(7);
  } else {
    // One code (22) ends both bold and dim.
    if ((pen_.bold && !p.bold) || (pen_.dim && !p.dim)) {
      add(22);
      if (p.bold) add(1);
      if (p.dim) add(2);
    } else {
      if (p.bold && !pen_.bold) add(1);
      if (p.dim && !pen_.dim) add(2);
    }
    if (p.underline != pen_.underline) add(p.underline ? 4 : 24);
    if (p.blink != pen_.blink) add(p.blink ? 5 : 25);
    if (p.reverse != pen_.reverse) add(p.reverse ? 7 : 27);
  }
  if (colours) {
    if (!penKnown_ || p.fg != pen_.fg) add(p.fg < 8 ? 30 + p.fg : 90 + p.fg - 8);
    if (!penKnown_ || p.bg != pen_.bg) add(p.bg < 8 ? 40 + p.bg : 100 + p.bg - 8);
  }
  out_ += "\x1b[";
  out_ += params;
  out_ += 'm';
  pen_ = p;
  penKnown_ = true;
}

std::string CellWriter::MoveBytes(int row, int col) const {
  if (row == curRow_ && col == curCol_) return {};
  std::string best = "\x1b[";
  if (row > 0 || col > 0) best += std::to_string(row + 1);
  if (col > 0) best += ';' + std::to_string(col + 1);
  best += 'H';
  if (curRow_ < 0) return best;
  auto consider = [&](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  int down = row - curRow_;
  std::string vertical = down > 0 ? Csi(down, 'B') : down < 0 ? Csi(-down, 'A') : std::string();
  if (curCol_ >= 0) consider(vertical + Sideways(curCol_, col));
  // From the row's start: line feeds go down without a scroll, as the
  // target row lies within the screen and the scroll region is all of it.
  if (down >= 0 && down <= 2) consider("\r" + std::string(size_t(down), '\n') + Sideways(0, col));
  else consider("\r" + vertical + Sideways(0, col));
  return best;
}

void CellWriter::MoveTo(int row, int col) {
  out_ += MoveBytes(row, col);
  curRow_ = row;
  curCol_ = col;
}

void CellWriter::PutCell(int row, int col, uint32_t key, uint32_t next) {
  MoveTo(row, col);
  SetPen(PenFor(key, next));
  uint8_t code = uint8_t(key & 0xFF);
  bool line = caps_.glyphs && caps_.glyphs->lineSet[code];
  if (line && !lineSet_) out_ += caps_.glyphs->enterLineSet;
  if (!line) LeaveLineSet();
  lineSet_ = line;
  out_ += Glyph(code);
  shown_[size_t(row) * shownCols_ + col] = key;
  // Past the last column the cursor's column depends on the terminal (it
  // stays, or waits to wrap); its row is still known.
  curCol_ = col + 1 >= termCols_ ? -1 : col + 1;
}

void CellWriter::SwapState(Shown& other) {
  std::swap(shown_, other.cells);
  std::swap(penKnown_, other.penKnown);
  std::swap(pen_, other.pen);
  std::swap(curRow_, other.row);
  std::swap(curCol_, other.col);
  std::swap(out_, other.out);
}

void CellWriter::Scroll(const ScrollOp& op, const PageView& before) {
  if (!caps_.canScroll || op.lines == 0 || clearFirst_) return;
  // The scrolls go to a second picture of the terminal; the next Render
  // sends them only if they and the repairs after them cost less than
  // bringing the unscrolled terminal to the page (a page of many one-line
  // scrolls often costs less in place).
  if (!scrolled_) {
    alt_ = Shown{shown_, penKnown_, pen_, curRow_, curCol_, {}};
    scrolled_ = true;
  }
  SwapState(alt_);
  ScrollShown(op, before);
  SwapState(alt_);
  // More scroll bytes than a page of glyphs never pay.
  if (alt_.out.size() > size_t(16) * 1024) scrolled_ = false;
}

void CellWriter::ScrollShown(const ScrollOp& op, const PageView& before) {
  if (before.columns > termCols_ || before.rows > termRows_ || shownCols_ != before.columns ||
      shownRows_ != before.rows)
    return;
  // The terminal scrolls whole lines. On a terminal wider than the page the
  // lines come in blank in the terminal's own colours, as the part beside
  // the page always is.
  bool wider = termCols_ > before.columns;
  int cols = before.columns;
  int top = op.top, bottom = op.bottom;
  if (top < 0 || bottom >= before.rows || top > bottom) return;
  int height = bottom - top + 1;
  int n = op.lines;
  if (n >= height) return;

  // The terminal moves the rows; whether that pays, with the repairs beside
  // a narrow rectangle, the next Render finds out against the unscrolled
  // terminal.
  uint32_t blank = VisualKey(' ', op.attr, before.blink);
  uint32_t filled = (caps_.backColourErase && caps_.colours != ColourMode::Mono && !wider) ? blank : kUnknown;
  uint32_t* rows = shown_.data() + size_t(top) * cols;
  size_t keep = size_t(height - n) * cols;
  if (op.up) {
    std::copy(rows + size_t(n) * cols, rows + size_t(height) * cols, rows);
    std::fill(rows + keep, rows + size_t(height) * cols, filled);
  } else {
    std::copy_backward(rows, rows + keep, rows + size_t(height) * cols);
    std::fill(rows, rows + size_t(n) * cols, filled);
  }

  if (wider) {
    out_ += "\x1b[0m";
    penKnown_ = false;
  } else {
    SetPen(PenFor(blank, kUnknown));
  }
  out_ += "\x1b[";
  AppendNumber(out_, top + 1);
  out_ += ';';
  AppendNumber(out_, bottom + 1);
  out_ += 'r';
  out_ += "\x1b[";
  if (n > 1) AppendNumber(out_, n);
  out_ += op.up ? 'S' : 'T';
  out_ += "\x1b[r";  // full-screen region again; this homes the cursor
  curRow_ = curCol_ = -1;
}

uint32_t CellWriter::ClearKey(const PageView& page) const {
  // Without colours the cleared screen is the plain blank; with them, a
  // terminal that erases in the current background clears to the page's
  // commonest blank, when the page covers the whole terminal.
  if (caps_.colours == ColourMode::Mono) return VisualKey(' ', 0x07, page.blink);
  if (!caps_.backColourErase || page.rows != termRows_ || page.columns != termCols_) return kUnknown;
  // A blank's key follows from its attribute alone: count the blanks of
  // each attribute, then add up those that look the same.
  std::array<int, 256> perAttr{};
  for (int i = 0; i < page.rows * page.columns; ++i) {
    uint8_t ch = page.cells[i * 2], attr = page.cells[i * 2 + 1];
    if (ch == ' ' || ch == 0x00 || ch == 0xFF || attrKeys_[page.blink][attr].hides) ++perAttr[attr];
  }
  std::vector<std::pair<uint32_t, int>> counts;
  for (int a = 0; a < 256; ++a) {
    if (perAttr[size_t(a)] == 0) continue;
    uint32_t k = ' ' | attrKeys_[page.blink][size_t(a)].blank;
    auto it = std::find_if(counts.begin(), counts.end(), [k](const auto& c) { return c.first == k; });
    if (it == counts.end()) counts.emplace_back(k, perAttr[size_t(a)]);
    else it->second += perAttr[size_t(a)];
  }
  if (counts.empty()) return kUnknown;
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

void CellWriter::Render(const PageView& page) {
  if (shownRows_ != page.rows || shownCols_ != page.columns || clearFirst_) scrolled_ = false;
  if (scrolled_) {
    scrolled_ = false;
    std::string sent = Take();
    RenderCells(page);  // in place
    SwapState(alt_);
    RenderCells(page);  // after the scrolls
    if (out_.size() > alt_.out.size()) SwapState(alt_);
    out_.insert(0, sent);
    alt_ = Shown{};
  } else {
    RenderCells(page);
  }
  ShowCursor(page);
}

void CellWriter::RenderCells(const PageView& page) {
  if (shownRows_ != page.rows || shownCols_ != page.columns) {
    shownRows_ = page.rows;
    shownCols_ = page.columns;
    shown_.assign(size_t(page.rows) * page.columns, kUnknown);
    clearFirst_ = true;
  }
  if (clearFirst_) {
    uint32_t cleared = ClearKey(page);
    out_ += "\x1b[0m";
    penKnown_ = false;
    if (cleared != kUnknown && caps_.colours != ColourMode::Mono) SetPen(PenFor(cleared, kUnknown));
    out_ += "\x1b[H\x1b[2J";
    curRow_ = curCol_ = 0;
    std::fill(shown_.begin(), shown_.end(), cleared);
    clearFirst_ = false;
  }
  int rows = std::min(page.rows, termRows_);
  int cols = std::min(page.columns, termCols_);
  // Erasing to the end of the line fills in the current background only
  // where the terminal does so and the line ends with the page.
  bool eraseLine = cols == termCols_ && (caps_.backColourErase || caps_.colours == ColourMode::Mono);
  std::vector<uint32_t> want(static_cast<size_t>(cols));
  std::vector<uint32_t> nextGlyph(static_cast<size_t>(cols) + 1);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* rowCells = page.cells + size_t(r) * page.columns * 2;
    uint32_t* shownRow = &shown_[size_t(r) * page.columns];
    for (int c = 0; c < cols; ++c) want[c] = VisualKey(rowCells[c * 2], rowCells[c * 2 + 1], page.blink);
    // The next glyph to be written after each column, for the choice of pen.
    nextGlyph[cols] = kUnknown;
    for (int c = cols - 1; c >= 0; --c)
      nextGlyph[c] = (want[c] != shownRow[c] && !(want[c] & kFgAny)) ? want[c] : nextGlyph[c + 1];
    // Where the row ends in one blank from here on.
    int tail = cols;
    while (tail > 0 && want[tail - 1] == want[cols - 1] && (want[cols - 1] & kFgAny)) --tail;
    int c = 0;
    while (c < cols) {
      if (want[c] == shownRow[c]) {
        ++c;
        continue;
      }
      // Short unchanged stretches in the current colours are cheaper to
      // write again than to skip with a cursor move.
      if (curRow_ == r && curCol_ >= 0 && curCol_ < c && penKnown_) {
        size_t bytes = 0;
        bool same = true;
        for (int g = curCol_; g < c && same; ++g) {
          same = Fits(pen_, want[g]);
          bytes += Glyph(uint8_t(want[g] & 0xFF)).size();
        }
        if (same && bytes <= MoveBytes(r, c).size()) {
          for (int g = curCol_; g < c; ++g) PutCell(r, g, want[g], nextGlyph[g]);
        }
      }
      if (eraseLine && c >= tail) {
        int changed = 0;
        for (int g = c; g < cols; ++g) changed += want[g] != shownRow[g];
        if (changed >= 3 && !(caps_.colours == ColourMode::Mono && PenOfKey(want[c]).reverse)) {
          MoveTo(r, c);
          SetPen(PenFor(want[c], kUnknown));
          out_ += "\x1b[K";
          std::fill(shownRow + c, shownRow + cols, want[c]);
          break;
        }
      }
      PutCell(r, c, want[c], nextGlyph[c + 1]);
      ++c;
    }
  }
  // Whatever writes next (a message, the way out) writes plain characters.
  LeaveLineSet();
}

void CellWriter::ShowCursor(const PageView& page) {
  int rows = std::min(page.rows, termRows_);
  int cols = std::min(page.columns, termCols_);
  bool visible = page.cursorVisible && page.cursorRow >= 0 && page.cursorRow < rows && page.cursorCol >= 0 &&
                 page.cursorCol < cols;
  if (visible) {
    MoveTo(page.cursorRow, page.cursorCol);
    if (cursorShown_ != 1) out_ += "\x1b[?25h";
    cursorShown_ = 1;
  } else if (cursorShown_ != 0) {
    out_ += "\x1b[?25l";
    cursorShown_ = 0;
  }
}

}  // namespace platform
