// SPDX-License-Identifier: GPL-3.0-or-later
// The masked line editor and the form editor. A field is a screen position,
// an edit mask and a value; the mask says where the user may type, what is
// accepted there, how the text is aligned and which literal characters are
// fixed. A form is a set of such fields edited in turn; it returns to the
// caller on ESC or on a key the caller declared as an exit key. The key
// that ended an edit stays in the BIOS keyboard buffer, so LastKey tells the
// caller which one it was.
//
//  mask  accepted          case    alignment when the segment is left
//   #    0-9 and -         -       right
//   @    0-9 and -         -       none, blanks become 0
//   L    anything          upper   left
//   l    anything          kept    left
//   R    anything          upper   right
//   r    anything          kept    right
//   C    anything          upper   centred
//   c    anything          kept    centred
//   X    anything          upper   none
//   x    anything          kept    none
//   $    anything          kept    none
//   ?    J N Y             upper   none
//  other: a literal, shown and stored as it stands
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

constexpr int kMaxExitKeys = 25;
constexpr int kMaxSegments = 15;
constexpr int kMaxFieldLength = 255;

// Editor state kept between calls.
struct LineEditorState {
  // 25 pairs (character, scan code); (0, 0) is an unused entry.
  uint8_t exitKeys[2 * kMaxExitKeys] = {};
  int16_t lastField = 0;  // field the form editor edited last
  int16_t resume = 0;     // 0-based cursor position in the field when it was left
  uint16_t lastKey = 0;   // key word that ended the last edit
};
LineEditorState& LineEditor();
// Fresh state for tests: no exit keys, no last field, resume position 0.
void ResetLineEditor();

// Replaces the exit-key table by up to 25 pairs (character, scan code):
// (0, scan) for an extended key, (character, 0) for a plain key.
void SetFormExitKeys(const std::string& keys);
// true when the key word is in the exit-key table: plain keys compare by
// character, extended keys by scan code.
bool IsFormExitKey(uint16_t keyWord);

// Edits one field at (row, col) in attr; the result, exactly as long as the
// mask, goes back into value. An empty mask returns at once.
void EditLine(int row, int col, const std::string& mask, std::string& value, int attr);

// Shows the n values, then edits field current and the following ones until
// ESC or an exit key; current comes back as the field the user was in.
// The four tables are indexed 1..n (element 0 is not used).
void EditForm(int n, int& current, const int16_t row[], const int16_t col[], const std::string mask[],
              std::string value[], int attr);

// The editing core, without screen or keyboard: what one field looks like
// while it is edited, and how each key changes it. EditLine drives it with
// the toolkit key reader and draws the buffer after every key.
namespace lineedit {

// Upper case as the editor converts it: a-z and the code page 437 letters
// ä ö ü é å ç æ.
uint8_t UpperCase(uint8_t ch);
// A mask character that is an edit position.
bool IsEditPosition(char maskChar);
// The character as the segment type stores it, or -1 when it is refused.
int AcceptChar(char type, uint8_t ch);

struct Segment {
  int start = 0;  // 0-based position in the field
  int length = 0;
  char type = 0;  // mask character at the first position
};
// Maximal runs of edit positions, at most 15 (later runs are not editable).
std::vector<Segment> SplitSegments(const std::string& mask);
// The value in blanks of the mask's length with the literals written over it.
std::string WorkBuffer(const std::string& mask, const std::string& value);
// The segment text aligned as its type says when the segment is left.
std::string AlignSegment(char type, const std::string& text);

// Result of one key.
enum class Step {
  Editing,  // the edit goes on
  Done,     // the key ended the edit
};

struct Field {
  std::string mask;
  std::string value;      // the caller's value when the edit began (Ctrl+R)
  int resumeAtStart = 0;  // resume position when the edit began (Ctrl+Y)
  std::string buffer;     // work buffer, exactly as long as the mask
  std::vector<Segment> segments;
  int segment = 0;  // current segment, 0-based
  int pos = 0;      // cursor offset in the current segment
  bool insert = true;
};

// Sets up the work buffer and the start position, and enters the first
// segment. Needs a mask with at least one edit position.
void Begin(Field& f, const std::string& mask, const std::string& value, int resume);
// One key word, through the segment editor and the line editor.
Step Key(Field& f, uint16_t keyWord);
// Cursor position in the field, 0-based.
int CursorColumn(const Field& f);

}  // namespace lineedit

}  // namespace toolkit
