// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/line_editor.h"

#include <algorithm>

#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace toolkit {

namespace {
// In a numeric segment these characters are not data. SegmentKey hands them up and Key uses them
// to jump between the first and the last segment.
bool IsNumberJump(uint8_t ch) { return ch == ',' || ch == '.' || ch == '/' || ch == '(' || ch == ')'; }

bool UpperCaseType(char type) { return type == 'L' || type == 'R' || type == 'C' || type == 'X' || type == '?'; }
}  // namespace

// One state shared by every edit: the exit-key table, the last key, the last field and the resume
// column carry over from one EditLine or EditForm call to the next.
LineEditorState& LineEditor() {
  static LineEditorState s;
  return s;
}

void ResetLineEditor() { LineEditor() = LineEditorState{}; }

void SetFormExitKeys(const std::string& keys) {
  LineEditorState& s = LineEditor();
  // Clearing first keeps pairs of an earlier, longer table from surviving behind a shorter one.
  // Bytes beyond the table's size are dropped.
  std::fill(std::begin(s.exitKeys), std::end(s.exitKeys), uint8_t(0));
  size_t n = std::min(keys.size(), sizeof s.exitKeys);
  for (size_t i = 0; i < n; ++i) s.exitKeys[i] = uint8_t(keys[i]);
}

// A key with a character is matched by that character alone, so ENTER (1C0Dh) matches the pair
// (0Dh, 0). An extended key needs a pair whose character is 0 and whose scan code is equal.
bool IsFormExitKey(uint16_t keyWord) {
  const LineEditorState& s = LineEditor();
  uint8_t ch = uint8_t(keyWord & 0xFF), scan = uint8_t(keyWord >> 8);
  for (int i = 0; i < kMaxExitKeys; ++i) {
    uint8_t c = s.exitKeys[2 * i], sc = s.exitKeys[2 * i + 1];
    if (c == 0 && sc == 0) continue;  // unused entry
    if (ch != 0) {
      if (c == ch) return true;
    } else if (c == 0 && sc == scan) {
      return true;
    }
  }
  return false;
}

namespace lineedit {

uint8_t UpperCase(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return uint8_t(ch - 'a' + 'A');
  switch (ch) {
    case 0x84: return 0x8E;  // ä Ä
    case 0x94: return 0x99;  // ö Ö
    case 0x81: return 0x9A;  // ü Ü
    case 0x82: return 0x90;  // é É
    case 0x86: return 0x8F;  // å Å
    case 0x87: return 0x80;  // ç Ç
    case 0x91: return 0x92;  // æ Æ
    default: return ch;
  }
}

bool IsEditPosition(char m) {
  switch (m) {
    case '#':
    case '@':
    case 'L':
    case 'l':
    case 'R':
    case 'r':
    case 'C':
    case 'c':
    case 'X':
    case 'x':
    case '$':
    case '?': return true;
    default: return false;
  }
}

// Returns the byte to store, which may differ from the one typed, or -1 when the type refuses it.
// The int result keeps codes from 80h up distinct from -1.
int AcceptChar(char type, uint8_t ch) {
  switch (type) {
    case '#':
    case '@': return (ch >= '0' && ch <= '9') || ch == '-' ? ch : -1;
    case 'L':
    case 'R':
    case 'C':
    case 'X': return UpperCase(ch);
    case 'l':
    case 'r':
    case 'c':
    case 'x':
    case '$': return ch;
    case '?': {
      uint8_t u = UpperCase(ch);
      return u == 'J' || u == 'N' || u == 'Y' ? u : -1;
    }
    default: return -1;
  }
}

// Each unbroken run of edit positions becomes one segment, typed by its first character alone. The
// mask "##.##" gives the segments {0, 2, '#'} and {3, 2, '#'}.
std::vector<Segment> SplitSegments(const std::string& mask) {
  std::vector<Segment> segs;
  int n = int(mask.size());
  for (int i = 0; i < n;) {
    if (!IsEditPosition(mask[i])) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && IsEditPosition(mask[j])) ++j;
    if (int(segs.size()) == kMaxSegments) break;  // further runs stay as they are
    segs.push_back({i, j - i, mask[i]});
    i = j;
  }
  return segs;
}

// The result is as long as the mask: the value is cut or padded with blanks, then the mask's fixed
// characters are laid over it. Mask "##.##" with value "12345" gives "12.45".
std::string WorkBuffer(const std::string& mask, const std::string& value) {
  std::string buf(mask.size(), ' ');
  for (size_t i = 0; i < buf.size() && i < value.size(); ++i) buf[i] = value[i];
  for (size_t i = 0; i < mask.size(); ++i)
    if (!IsEditPosition(mask[i])) buf[i] = mask[i];
  return buf;
}

// The length never changes, which SetSegmentText relies on. For '@' every blank becomes a zero,
// inner and trailing ones too, so " 7 " turns into "070" and an all-blank segment into zeros.
std::string AlignSegment(char type, const std::string& text) {
  size_t len = text.size();
  size_t first = text.find_first_not_of(' ');
  if (type == '@') {
    std::string out = text;
    std::replace(out.begin(), out.end(), ' ', '0');
    return out;
  }
  if (first == std::string::npos) return text;  // all blank: nothing to move
  size_t last = text.find_last_not_of(' ');
  std::string core = text.substr(first, last - first + 1);
  switch (type) {
    case 'L':
    case 'l': return core + std::string(len - core.size(), ' ');
    case '#':
    case 'r':
    case 'R': return std::string(len - core.size(), ' ') + core;
    case 'C':
    case 'c': {
      // An odd blank goes to the right: "AB" in five positions becomes " AB  ".
      size_t left = (len - core.size()) / 2;
      return std::string(left, ' ') + core + std::string(len - core.size() - left, ' ');
    }
    default: return text;
  }
}

namespace {

std::string SegmentText(const Field& f) {
  const Segment& s = f.segments[f.segment];
  return f.buffer.substr(s.start, s.length);
}

// The text must have exactly the segment's length. Any other length would shift the fixed
// characters and the segments behind it.
void SetSegmentText(Field& f, const std::string& text) {
  const Segment& s = f.segments[f.segment];
  f.buffer.replace(s.start, s.length, text);
}

// Length of the segment's text without its trailing blanks.
int TextLength(const Field& f) {
  std::string t = SegmentText(f);
  size_t last = t.find_last_not_of(' ');
  return last == std::string::npos ? 0 : int(last) + 1;
}

// Left-aligning brings text that was centred or indented under a cursor at position 0. Numeric and
// right-aligned segments keep their layout. Insert mode is switched on again at each entry.
void EnterSegment(Field& f) {
  const Segment& s = f.segments[f.segment];
  if (s.type != '#' && s.type != '@' && s.type != 'r' && s.type != 'R')
    SetSegmentText(f, AlignSegment('L', SegmentText(f)));
  f.insert = true;
}

void LeaveSegment(Field& f) { SetSegmentText(f, AlignSegment(f.segments[f.segment].type, SegmentText(f))); }

// resume is a column of the buffer, as CursorColumn gives it. With "##.##", 4 means segment 1,
// position 1, while 2 falls on the fixed point and so starts at the first segment.
void StartPosition(Field& f, int resume) {
  f.segment = 0;
  f.pos = 0;
  if (resume == 0) return;
  for (size_t i = 0; i < f.segments.size(); ++i) {
    const Segment& s = f.segments[i];
    if (resume >= s.start && resume < s.start + s.length) {
      f.segment = int(i);
      f.pos = resume - s.start;
      return;
    }
  }
}

bool LastSegment(const Field& f) { return f.segment == int(f.segments.size()) - 1; }

// The cursor has passed the segment's last position: typing flows on into
// the next segment; the last segment keeps the cursor on its last position.
bool PassedEnd(Field& f, uint16_t& ret) {
  // Callers may arrive with pos equal to the length, one past the segment, so it is pulled back
  // before anything uses it as an index.
  f.pos = f.segments[f.segment].length - 1;
  if (LastSegment(f)) return false;
  ret = key::Right;
  return true;
}

void DeleteAt(Field& f, int offset) {
  std::string t = SegmentText(f);
  t.erase(size_t(offset), 1);
  t += ' ';
  SetSegmentText(f, t);
}

// The segment editor: true with the key it hands up to the line editor, or
// false while the cursor stays in the segment.
bool SegmentKey(Field& f, uint16_t word, uint16_t& ret) {
  const Segment& s = f.segments[f.segment];
  uint8_t ch = uint8_t(word & 0xFF), scan = uint8_t(word >> 8);
  // By default the key itself goes up. PassedEnd and Backspace replace it with a cursor key to
  // make Key change segments.
  ret = word;
  // 7Fh is left out here, so it falls through to the control keys and ends the editing.
  if (ch >= 0x20 && ch != 0x7F) {
    if ((s.type == '#' || s.type == '@') && IsNumberJump(ch)) return true;
    int c = AcceptChar(s.type, ch);
    if (c < 0) return false;
    std::string t = SegmentText(f);
    // Typing into a segment brings its whole text to the type's case.
    if (UpperCaseType(s.type))
      for (char& x : t) x = char(UpperCase(uint8_t(x)));
    if (f.insert) {
      // The segment keeps its length, so the last character falls out even if it is not blank: X
      // typed at position 1 of "ABC" gives "AXB".
      t.insert(size_t(f.pos), 1, char(c));
      t.pop_back();
    } else {
      t[size_t(f.pos)] = char(c);
    }
    SetSegmentText(f, t);
    if (++f.pos >= s.length) return PassedEnd(f, ret);
    return false;
  }
  if (ch == CharOf(key::Backspace)) {
    // With nothing to delete before the cursor, Backspace acts as Left and goes to the start of
    // the previous segment, if there is one.
    if (f.pos == 0) {
      ret = key::Left;
      return true;
    }
    --f.pos;
    DeleteAt(f, f.pos);
    return false;
  }
  if (ch != 0) return true;  // ENTER, ESC, Ctrl+R, Ctrl+Y and other control keys
  switch (scan) {
    case ScanOf(key::Left):
      if (f.pos == 0) return true;
      --f.pos;
      return false;
    case ScanOf(key::Right):
      if (++f.pos >= s.length) return PassedEnd(f, ret);
      return false;
    case ScanOf(key::Home): return true;
    case ScanOf(key::End):
      // A filled last position leaves no free cell after the text, so End then goes to the next
      // segment, or rests on the last position of the last one.
      if (f.buffer[size_t(s.start + s.length - 1)] != ' ') return PassedEnd(f, ret);
      // This position lasts only in the last segment; from any other, Key goes on to the start of
      // the last segment.
      f.pos = TextLength(f);
      return true;
    case ScanOf(key::Del): DeleteAt(f, f.pos); return false;
    case ScanOf(key::Ins): f.insert = !f.insert; return false;
    case ScanOf(key::CtrlRight): {
      std::string t = SegmentText(f);
      int p = f.pos, n = int(t.size());
      while (p < n && t[size_t(p)] != ' ') ++p;
      while (p < n && t[size_t(p)] == ' ') ++p;
      // Not beyond the end of the text, and never backwards.
      p = std::max(f.pos, std::min(p, TextLength(f)));
      // In a completely filled segment the end of the text lies one past the last position, so it
      // is limited here.
      f.pos = std::min(p, s.length - 1);
      return false;
    }
    case ScanOf(key::CtrlLeft): {
      std::string t = SegmentText(f);
      // Blanks before the cursor are skipped first, then the word before them: in "AB CD" position
      // 4 goes to 3, and 3 goes to 0.
      int p = f.pos;
      while (p > 0 && t[size_t(p - 1)] == ' ') --p;
      while (p > 0 && t[size_t(p - 1)] != ' ') --p;
      f.pos = p;
      return false;
    }
    default: return true;  // Up, Down, PgUp, PgDn, function keys
  }
}

}  // namespace

// The order matters: StartPosition searches the segments, and EnterSegment works on the one it
// chose. value and resume are kept for Ctrl+R and Ctrl+Y.
void Begin(Field& f, const std::string& mask, const std::string& value, int resume) {
  f.mask = mask;
  f.value = value;
  f.resumeAtStart = resume;
  f.buffer = WorkBuffer(mask, value);
  f.segments = SplitSegments(mask);
  f.insert = true;
  StartPosition(f, resume);
  if (!f.segments.empty()) EnterSegment(f);
}

Step Key(Field& f, uint16_t keyWord) {
  if (f.segments.empty()) return Step::Done;
  uint16_t r;
  if (!SegmentKey(f, keyWord, r)) return Step::Editing;
  // This must come before f.segment changes, since it aligns the current segment. It also runs
  // when editing ends, so the caller gets aligned text.
  LeaveSegment(f);
  // A key that has a character gets scan 0, so its scan code cannot be mistaken for a cursor key
  // below.
  uint8_t ch = uint8_t(r & 0xFF), scan = ch == 0 ? uint8_t(r >> 8) : uint8_t(0);
  int last = int(f.segments.size()) - 1;
  if (scan == ScanOf(key::Left)) {
    if (f.segment > 0) {
      --f.segment;
      f.pos = 0;
    }
  } else if (scan == ScanOf(key::Right)) {
    if (f.segment < last) {
      ++f.segment;
      f.pos = 0;
    }
  } else if (scan == ScanOf(key::Home)) {
    f.segment = 0;
    f.pos = 0;
  } else if (scan == ScanOf(key::End)) {
    if (f.segment != last) {
      f.segment = last;
      f.pos = 0;
    }
  } else if (ch == CharOf(key::CtrlR)) {
    f.buffer = WorkBuffer(f.mask, f.value);
    f.segment = 0;
    f.pos = 0;
  } else if (ch == CharOf(key::CtrlY)) {
    // Only the edit positions are blanked; the fixed characters return from the mask. The cursor
    // goes back to where Begin placed it.
    f.buffer = WorkBuffer(f.mask, "");
    StartPosition(f, f.resumeAtStart);
  } else if (IsNumberJump(ch)) {
    // From the first segment to the last, from any other to the first: with three segments 0 goes
    // to 2, and both 1 and 2 go to 0.
    f.segment = f.segment == 0 ? last : 0;
    f.pos = 0;
  } else {
    return Step::Done;
  }
  EnterSegment(f);
  return Step::Editing;
}

int CursorColumn(const Field& f) {
  if (f.segments.empty()) return 0;
  return f.segments[size_t(f.segment)].start + f.pos;
}

}  // namespace lineedit

void EditLine(int row, int col, const std::string& mask, std::string& value, int attr) {
  if (mask.empty()) return;
  LineEditorState& s = LineEditor();
  lineedit::Field f;
  lineedit::Begin(f, mask.substr(0, kMaxFieldLength), value, s.resume);
  // Read before the first PrintAt recolours the field, so that the closing PrintAt can restore the
  // colour.
  int resting = AttrOf(row, col);
  PrintAt(row, col, f.buffer, attr);
  for (;;) {
    if (!f.segments.empty()) {
      SetCursor(row, col + lineedit::CursorColumn(f));
      ShowCursor();
    }
    KeyPress k = ReadKey();
    s.lastKey = k.word;
    lineedit::Step step = lineedit::Key(f, k.word);
    PrintAt(row, col, f.buffer, attr);
    if (step == lineedit::Step::Done) break;
  }
  HideCursor();
  PrintAt(row, col, f.buffer, resting);
  // The edited text is stored whichever key ended the editing, ESC included, and has the length of
  // the mask, blanks and fixed characters with it.
  value = f.buffer;
  s.resume = int16_t(lineedit::CursorColumn(f));
}

// The arrays are used from index 1 to n. On return current names the field where an exit key, ESC
// or an empty mask stopped the form.
void EditForm(int n, int& current, const int16_t row[], const int16_t col[], const std::string mask[],
              std::string value[], int attr) {
  if (n < 1) return;
  LineEditorState& s = LineEditor();
  for (int i = 1; i <= n; ++i) PrintCharsAt(row[i], col[i], value[i]);
  for (;;) {
    // Moving past either end wraps around: Up from field 1 gives 0 and so n, Down from n gives n +
    // 1 and so 1.
    if (current < 1) current = n;
    if (current > n) current = 1;
    // The resume column belongs to the field edited last. Another field starts at its beginning,
    // while the same one, even in a later call, continues at the old column.
    if (current != s.lastField) s.resume = 0;
    s.lastField = int16_t(current);
    // A field without a mask reads no key, so there is none to act on.
    if (mask[current].empty()) break;
    EditLine(row[current], col[current], mask[current], value[current], attr);
    uint16_t k = s.lastKey;
    // Tested before the movement keys, so a table entry for an arrow or ENTER ends the form with
    // current unchanged.
    if (IsFormExitKey(k)) break;
    uint8_t ch = uint8_t(k & 0xFF), scan = uint8_t(k >> 8);
    if (ch == 0) {
      if (scan == ScanOf(key::Up)) --current;
      else if (scan == ScanOf(key::Down)) ++current;
      else if (scan == ScanOf(key::PgUp)) current = 1;
      else if (scan == ScanOf(key::PgDn)) current = n;
    } else if (ch == CharOf(key::Esc)) {
      break;
    } else if (ch == CharOf(key::Enter)) {
      ++current;
    }
  }
}

}  // namespace toolkit
