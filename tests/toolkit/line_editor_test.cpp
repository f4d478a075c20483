// SPDX-License-Identifier: GPL-3.0-or-later
// The masked line editor: masks, segments, keys, and the form editor on the
// headless machine.
#include "toolkit/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace {

namespace key = platform::key;
using toolkit::lineedit::Field;
using toolkit::lineedit::Step;

std::vector<uint16_t> Typed(const std::string& text) {
  std::vector<uint16_t> keys;
  for (unsigned char c : text) keys.push_back(key::Char(c));
  return keys;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Outcome {
  std::string value;  // the buffer when the edit ended (or after the last key)
  int cursor = 0;     // 0-based cursor position in the field
  bool done = false;
};

// Feeds the keys to the editing core; stops at the key that ends the edit.
Outcome Feed(const std::string& mask, const std::string& value, const std::vector<uint16_t>& keys, int resume = 0) {
  Field f;
  toolkit::lineedit::Begin(f, mask, value, resume);
  Outcome o;
  for (uint16_t k : keys) {
    if (toolkit::lineedit::Key(f, k) == Step::Done) {
      o.done = true;
      break;
    }
  }
  o.value = f.buffer;
  o.cursor = toolkit::lineedit::CursorColumn(f);
  return o;
}

// ---------------------------------------------------------------- characters

TEST(LineEditorChars, UpperCaseCoversAsciiAndTheCodePageLetters) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {'-', '-'}, {'{', '{'}, {0x84, 0x8E},  // ä Ä
      {0x94, 0x99},                                                                            // ö Ö
      {0x81, 0x9A},                                                                            // ü Ü
      {0x82, 0x90},                                                                            // é É
      {0x86, 0x8F},                                                                            // å Å
      {0x87, 0x80},                                                                            // ç Ç
      {0x91, 0x92},                                                                            // æ Æ
      {0x85, 0x85},  // à has no upper-case partner in the table
      {0xA4, 0xA4},  // ñ neither
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::lineedit::UpperCase(c.in), c.out) << "code " << int(c.in);
}

TEST(LineEditorChars, EachMaskTypeAcceptsAndConvertsAsItsTableSays) {
  struct Case {
    char type;
    uint8_t in;
    int out;  // -1 refused
  } cases[] = {
      {'#', '7', '7'},   {'#', '-', '-'},   {'#', 'a', -1},  {'#', ' ', -1},    {'#', '+', -1},  {'@', '0', '0'},
      {'@', '-', '-'},   {'@', 'x', -1},    {'L', 'e', 'E'}, {'L', 0x84, 0x8E}, {'L', ' ', ' '}, {'L', '3', '3'},
      {'l', 'e', 'e'},   {'l', 0x84, 0x84}, {'R', 'q', 'Q'}, {'r', 'q', 'q'},   {'C', 'c', 'C'}, {'c', 'c', 'c'},
      {'X', 0x87, 0x80}, {'x', 'x', 'x'},   {'$', 'a', 'a'}, {'?', 'j', 'J'},   {'?', 'n', 'N'}, {'?', 'y', 'Y'},
      {'?', 'J', 'J'},   {'?', 'a', -1},    {'?', '1', -1},  {'-', 'a', -1},  // a literal takes nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolkit::lineedit::AcceptChar(c.type, c.in), c.out) << "type " << c.type << " char " << int(c.in);
}

TEST(LineEditorChars, QuestionSegmentTakesOnlyJNY) {
  for (char c = 'a'; c <= 'z'; ++c) {
    Outcome o = Feed("?", "", Typed(std::string(1, c)) + std::vector<uint16_t>{key::Enter});
    bool taken = c == 'j' || c == 'n' || c == 'y';
    EXPECT_EQ(o.value, taken ? std::string(1, char(c - 'a' + 'A')) : " ") << c;
  }
}

// ------------------------------------------------------------------ segments

TEST(LineEditorSegments, SplitAtLiteralsTypeFromFirstPosition) {
  auto segs = toolkit::lineedit::SplitSegments("LL-##");
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].start, 0);
  EXPECT_EQ(segs[0].length, 2);
  EXPECT_EQ(segs[0].type, 'L');
  EXPECT_EQ(segs[1].start, 3);
  EXPECT_EQ(segs[1].length, 2);
  EXPECT_EQ(segs[1].type, '#');

  // A run of mixed edit characters is one segment typed by its first.
  segs = toolkit::lineedit::SplitSegments("#LL/x");
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].type, '#');
  EXPECT_EQ(segs[0].length, 3);
  EXPECT_EQ(segs[1].type, 'x');

  EXPECT_TRUE(toolkit::lineedit::SplitSegments("--:").empty());
}

TEST(LineEditorSegments, AtMostFifteenSegments) {
  std::string mask;
  for (int i = 0; i < 17; ++i) mask += "#.";
  auto segs = toolkit::lineedit::SplitSegments(mask);
  ASSERT_EQ(segs.size(), 15u);
  EXPECT_EQ(segs.back().start, 28);
}

TEST(LineEditorSegments, WorkBufferWritesLiteralsOverTheValue) {
  struct Case {
    const char* mask;
    const char* value;
    const char* buffer;
  } cases[] = {
      {"LL-##", "", "  -  "},
      {"LL-##", "DL", "DL-  "},
      {"LL-##", "DLx14", "DL-14"},  // the literal wins over the value
      {"LL-##", "DL-14 extra", "DL-14"},
      {"(###)", "12345", "(234)"},
      {"###", "", "   "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolkit::lineedit::WorkBuffer(c.mask, c.value), c.buffer) << c.mask << " " << c.value;
}

TEST(LineEditorSegments, AlignmentByType) {
  struct Case {
    char type;
    const char* in;
    const char* out;
  } cases[] = {
      {'L', "  ab ", "ab   "}, {'l', " a b", "a b "},     {'#', "1  ", "  1"},       {'r', "a b  ", "  a b"},
      {'R', " x ", "  x"},     {'C', "ab    ", "  ab  "}, {'c', "abc   ", " abc  "}, {'C', "     a", "  a   "},
      {'@', " 1 2", "0102"},   {'@', "    ", "0000"},     {'X', " a  ", " a  "},     {'x', " a", " a"},
      {'$', "a ", "a "},       {'?', " J", " J"},         {'#', "   ", "   "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toolkit::lineedit::AlignSegment(c.type, c.in), c.out) << c.type << " '" << c.in << "'";
}

// ------------------------------------------------------------- typed values

struct TypingCase {
  const char* mask;
  const char* value;
  std::vector<uint16_t> keys;
  const char* stored;
  int cursor;  // where the cursor was when the edit ended
};

void CheckTyping(const std::vector<TypingCase>& cases) {
  for (const TypingCase& c : cases) {
    Outcome o = Feed(c.mask, c.value, c.keys);
    EXPECT_TRUE(o.done) << c.mask << " '" << c.value << "'";
    EXPECT_EQ(o.value, c.stored) << c.mask << " '" << c.value << "'";
    EXPECT_EQ(o.cursor, c.cursor) << c.mask << " '" << c.value << "'";
    EXPECT_EQ(o.value.size(), std::string(c.mask).size());
  }
}

TEST(LineEditorTyping, MasksOfTheRecordForm) {
  const uint16_t enter = key::Enter;
  CheckTyping({
      // Lower-case letters become upper case and typing flows on past the
      // literal into the next segment.
      {"LL-##", "", Typed("eu") + std::vector<uint16_t>{enter}, "EU-  ", 3},
      {"LL-##", "", Typed("eu14") + std::vector<uint16_t>{enter}, "EU-14", 4},
      // The literal is never overwritten, letters are refused in #.
      {"LL-##", "", Typed("abcd7") + std::vector<uint16_t>{enter}, "AB- 7", 4},
      // A number is right-aligned when its segment is left.
      {"###", "", Typed("1") + std::vector<uint16_t>{enter}, "  1", 1},
      {"###", "", Typed("x1y") + std::vector<uint16_t>{enter}, "  1", 1},
      {"###", "", Typed("-5") + std::vector<uint16_t>{enter}, " -5", 2},
      {"#####", "", Typed("12345") + std::vector<uint16_t>{enter}, "12345", 4},
      // In the last segment the cursor stays on the last position; insert
      // mode pushes the last character out.
      {"##", "", Typed("123") + std::vector<uint16_t>{enter}, "13", 1},
      {"LLLLL", "", Typed("pa0") + std::vector<uint16_t>{enter}, "PA0  ", 3},
      {"LLLLLL", "", Typed("jo22dj") + std::vector<uint16_t>{enter}, "JO22DJ", 5},
      // An untouched value is stored as it stands, case included; a
      // segment that is typed into comes to upper case as a whole.
      {"LL-##", "ab-12", {enter}, "ab-12", 0},
      {"LL-##", "ab-12", Typed("x") + std::vector<uint16_t>{enter}, "XA-12", 1},
      {"LLLLLLLLLL", "  Spain", {enter}, "Spain     ", 0},  // left-aligned on entry
  });
}

TEST(LineEditorTyping, StoredValueIsAlwaysAsLongAsTheMask) {
  const char* masks[] = {"LLLLL", "LL-##", "##", "(###) ###-####", "?", "@@@@"};
  const char* values[] = {"", "A", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "  -  "};
  for (const char* m : masks)
    for (const char* v : values) {
      for (const auto& keys : {std::vector<uint16_t>{key::Enter}, Typed("9z") + std::vector<uint16_t>{key::Esc},
                               std::vector<uint16_t>{key::CtrlY, key::F1}}) {
        Outcome o = Feed(m, v, keys);
        EXPECT_EQ(o.value.size(), std::string(m).size()) << m << " '" << v << "'";
      }
    }
}

TEST(LineEditorTyping, AtSignFillsBlanksWithZeros) {
  Outcome o = Feed("@@@", "", Typed("7") + std::vector<uint16_t>{key::Enter});
  EXPECT_EQ(o.value, "700");
}

// --------------------------------------------------------------------- keys

TEST(LineEditorKeys, SegmentEditingKeys) {
  const uint16_t L = key::Left, R = key::Right, H = key::Home, E = key::End, D = key::Del, B = key::Backspace,
                 I = key::Ins, CL = key::CtrlLeft, CR = key::CtrlRight, N = key::Enter;
  const char* m = "llllllllll";
  CheckTyping({
      {m, "", Typed("abc") + std::vector<uint16_t>{L, L, N}, "abc       ", 1},
      {m, "", Typed("abc") + std::vector<uint16_t>{L, L} + Typed("x") + std::vector<uint16_t>{N}, "axbc      ", 2},
      {m, "", Typed("abc") + std::vector<uint16_t>{H, I} + Typed("xy") + std::vector<uint16_t>{N}, "xyc       ", 2},
      // Ins switches back and forth; insert mode is on again at every
      // entry into a segment.
      {m, "", Typed("abc") + std::vector<uint16_t>{H, I, I} + Typed("x") + std::vector<uint16_t>{N}, "xabc      ", 1},
      {m, "", Typed("abc") + std::vector<uint16_t>{H, I, H} + Typed("x") + std::vector<uint16_t>{N}, "xabc      ", 1},
      {m, "", Typed("abc") + std::vector<uint16_t>{L, L, D, N}, "ac        ", 1},
      {m, "", Typed("abc") + std::vector<uint16_t>{B, N}, "ab        ", 2},
      {m, "", Typed("abc") + std::vector<uint16_t>{L, B, N}, "ac        ", 1},
      {m, "", Typed("abc") + std::vector<uint16_t>{H, B, N}, "abc       ", 0},  // nothing left of 0
      {m, "", Typed("ab") + std::vector<uint16_t>{H, E} + Typed("c") + std::vector<uint16_t>{N}, "abc       ", 3},
      {m, "", std::vector<uint16_t>{R, R, R, N}, "          ", 3},
      {m, "ab cd  ef", std::vector<uint16_t>{CR, N}, "ab cd  ef ", 3},
      {m, "ab cd  ef", std::vector<uint16_t>{CR, CR, N}, "ab cd  ef ", 7},
      {m, "ab cd  ef", std::vector<uint16_t>{CR, CR, CR, N}, "ab cd  ef ", 9},  // end of the text
      {m, "ab", std::vector<uint16_t>{R, R, R, R, CR, N}, "ab        ", 4},     // past the text: stays
      {m, "ab cd  ef", std::vector<uint16_t>{E, CL, N}, "ab cd  ef ", 7},
      {m, "ab cd  ef", std::vector<uint16_t>{E, CL, CL, N}, "ab cd  ef ", 3},
      {m, "ab cd  ef", std::vector<uint16_t>{R, CL, N}, "ab cd  ef ", 0},  // start of the current word
      {m, "ab cd  ef", std::vector<uint16_t>{R, R, R, R, R, R, CL, N}, "ab cd  ef ", 3},
  });
}

TEST(LineEditorKeys, MovingBetweenSegments) {
  const uint16_t L = key::Left, R = key::Right, H = key::Home, E = key::End, B = key::Backspace, N = key::Enter;
  const char* m = "LL-LL-LL";
  CheckTyping({
      {m, "", std::vector<uint16_t>{R, R, N}, "  -  -  ", 3},  // Right past the end: next segment at 0
      {m, "", std::vector<uint16_t>{R, R, R, R, R, R, R, R, R, N}, "  -  -  ", 7},  // stops in the last
      {m, "", std::vector<uint16_t>{E, N}, "  -  -  ", 6},
      {m, "", std::vector<uint16_t>{E, E, N}, "  -  -  ", 6},
      {m, "", Typed("abcde") + std::vector<uint16_t>{H, N}, "AB-CD-E ", 0},
      {m, "", Typed("abc") + std::vector<uint16_t>{L, N}, "AB-C -  ", 3},  // Left at offset 0 of segment 2
      {m, "", Typed("abc") + std::vector<uint16_t>{L, L, L, N}, "AB-C -  ", 0},
      {m, "", Typed("ab") + std::vector<uint16_t>{B, N}, "AB-  -  ", 0},  // Backspace at 0: previous
      // End on a full segment acts like running off its end.
      {m, "abxcd", std::vector<uint16_t>{E, N}, "ab-cd-  ", 3},
      {m, "abxcdxef", std::vector<uint16_t>{E, E, E, N}, "ab-cd-ef", 7},
  });
}

TEST(LineEditorKeys, NumberSegmentsJumpOnPunctuation) {
  for (char jump : std::string(",./()")) {
    // From a later segment back to the first one.
    Outcome o = Feed("LL-###", "",
                     Typed("ab1") + Typed(std::string(1, jump)) + Typed("c") + std::vector<uint16_t>{key::Enter});
    EXPECT_EQ(o.value, "CA-  1") << jump;
    // From the first segment to the last one.
    o = Feed("###-###", "",
             Typed("1") + Typed(std::string(1, jump)) + Typed("2") + std::vector<uint16_t>{key::Enter});
    EXPECT_EQ(o.value, "  1-  2") << jump;
    EXPECT_EQ(o.cursor, 5) << jump;
  }
  // In a letter segment the same characters are ordinary input.
  Outcome o = Feed("LLL-##", "", Typed(".,") + std::vector<uint16_t>{key::Enter});
  EXPECT_EQ(o.value, "., -  ");
}

TEST(LineEditorKeys, ClearAndReload) {
  // Ctrl+Y clears but keeps the literals; Ctrl+R brings back the value the
  // field had when editing began.
  Outcome o = Feed("LL-##", "DL-14", {key::CtrlY, key::Enter});
  EXPECT_EQ(o.value, "  -  ");
  o = Feed("LL-##", "DL-14", Typed("xy12") + std::vector<uint16_t>{key::CtrlR, key::Enter});
  EXPECT_EQ(o.value, "DL-14");
  o = Feed("LL-##", "DL-14",
           std::vector<uint16_t>{key::CtrlY} + Typed("g") + std::vector<uint16_t>{key::CtrlR, key::Enter});
  EXPECT_EQ(o.value, "DL-14");
  // Ctrl+Y goes back to where the edit started, Ctrl+R to the first segment.
  o = Feed("LL-##", "DL-14", {key::CtrlY, key::Enter}, 4);
  EXPECT_EQ(o.cursor, 4);
  o = Feed("LL-##", "DL-14", {key::CtrlR, key::Enter}, 4);
  EXPECT_EQ(o.cursor, 0);
}

TEST(LineEditorKeys, EndingKeysAndResumePosition) {
  for (uint16_t k : {key::Enter, key::Esc, key::Up, key::Down, key::PgUp, key::PgDn, key::F1, key::F2, key::Tab,
                     uint16_t(0x1E01) /* Ctrl+A */}) {
    Outcome o = Feed("LL-##", "", Typed("e") + std::vector<uint16_t>{k});
    EXPECT_TRUE(o.done) << std::hex << k;
    EXPECT_EQ(o.value, "E -  ");
  }
  // The resume position puts the cursor back into its segment.
  Outcome o = Feed("LL-##", "AB-12", Typed("9") + std::vector<uint16_t>{key::Enter}, 4);
  EXPECT_EQ(o.value, "AB-19");
  o = Feed("LL-##", "AB-12", Typed("z") + std::vector<uint16_t>{key::Enter}, 1);
  EXPECT_EQ(o.value, "AZ-12");
}

// ----------------------------------------------------- on the headless machine

class LineEditorScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetMachine();
    toolkit::ResetToolkit();
    toolkit::ResetLineEditor();
  }
  int Run(platform::HeadlessFrontEnd& fe, const std::function<void()>& body) {
    return platform::RunHeadless(
        [&] {
          body();
          return 0;
        },
        fe);
  }
};

TEST_F(LineEditorScreen, EditLineDrawsEditsAndRestoresTheRestingAttribute) {
  toolkit::PrintAt(5, 10, "        ", 0x47);
  std::string value = "";
  platform::HeadlessFrontEnd fe;
  fe.Type("eu");
  fe.Add([] {
    // While editing, the field is in the edit attribute with the literal.
    EXPECT_EQ(platform::TextAt(5, 10, 5), "EU-  ");
    EXPECT_EQ(platform::AttrAt(5, 10), 0x70);
    EXPECT_EQ(platform::AttrAt(5, 14), 0x70);
    int r, c;
    toolkit::GetCursor(r, c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 13);
    EXPECT_TRUE(platform::CursorVisible());
  });
  fe.Type("14");
  fe.Add(key::Enter);
  ASSERT_EQ(Run(fe, [&] { toolkit::EditLine(5, 10, "LL-##", value, 0x70); }), 0);
  EXPECT_EQ(value, "EU-14");
  EXPECT_EQ(platform::TextAt(5, 10, 5), "EU-14");
  for (int c = 10; c < 15; ++c) EXPECT_EQ(platform::AttrAt(5, c), 0x47);
  EXPECT_EQ(toolkit::LastKey(), toolkit::lastkey::Enter);
  EXPECT_FALSE(platform::CursorVisible());
  EXPECT_EQ(toolkit::LineEditor().resume, 4);
}

TEST_F(LineEditorScreen, EmptyMaskReturnsAtOnce) {
  std::string value = "abc";
  platform::HeadlessFrontEnd fe;  // no keys: reading one would end the run with -1
  ASSERT_EQ(Run(fe, [&] { toolkit::EditLine(1, 1, "", value, 0x70); }), 0);
  EXPECT_EQ(value, "abc");
}

TEST_F(LineEditorScreen, ExitKeyTableComparesPlainByCharacterExtendedByScan) {
  // The table as pairs (character, scan code), and as the builder makes it.
  const std::string table("\0\x3B\0\x48\x0D\0", 6);
  EXPECT_EQ(toolkit::ExitKeys({key::F1, key::Up, key::Enter}), table);
  toolkit::SetFormExitKeys(table);
  EXPECT_TRUE(toolkit::IsFormExitKey(key::F1));
  EXPECT_TRUE(toolkit::IsFormExitKey(key::Up));
  EXPECT_TRUE(toolkit::IsFormExitKey(key::Enter));
  EXPECT_TRUE(toolkit::IsFormExitKey(0x320D));  // Ctrl+M is ENTER's character
  EXPECT_FALSE(toolkit::IsFormExitKey(key::Down));
  EXPECT_FALSE(toolkit::IsFormExitKey(key::Esc));
  EXPECT_FALSE(toolkit::IsFormExitKey(key::Char('H')));  // 'H' shares Up's number but is plain
  EXPECT_FALSE(toolkit::IsFormExitKey(0x0000));          // unused entries match nothing
  // Replacing the table drops the old entries.
  toolkit::SetFormExitKeys(toolkit::ExitKeys({key::F2}));
  EXPECT_FALSE(toolkit::IsFormExitKey(key::F1));
  EXPECT_TRUE(toolkit::IsFormExitKey(key::F2));
}

struct Form {
  int16_t row[4] = {0, 3, 4, 5};
  int16_t col[4] = {0, 10, 10, 10};
  std::string mask[4] = {"", "LLLLL", "LL-##", "###"};
  std::string value[4] = {"", "", "", ""};
};

TEST_F(LineEditorScreen, FormMovesWithCursorKeysAndWraps) {
  Form f;
  int current = 1;
  platform::HeadlessFrontEnd fe;
  fe.Add(key::Up);  // from field 1 to the last field
  fe.Type("7");
  fe.Add(key::Enter);  // from the last field to field 1
  fe.Type("dl");
  fe.Add(key::Down);
  fe.Type("eu");
  fe.Add(key::PgDn);
  fe.Add(key::PgUp);
  fe.Add(key::Char('\t'));  // any other key edits the same field again
  fe.Add([] { EXPECT_EQ(toolkit::LineEditor().lastField, 1); });
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, [&] { toolkit::EditForm(3, current, f.row, f.col, f.mask, f.value, 0x70); }), 0);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(f.value[1], "DL   ");
  EXPECT_EQ(f.value[2], "EU-  ");
  EXPECT_EQ(f.value[3], "  7");
  EXPECT_EQ(toolkit::LastKey(), toolkit::lastkey::Esc);
}

TEST_F(LineEditorScreen, ExitKeysAreTestedBeforeTheMovingKeys) {
  Form f;
  toolkit::SetFormExitKeys(toolkit::ExitKeys({key::Up, key::Enter}));
  for (uint16_t k : {key::Up, key::Enter}) {
    int current = 2;
    platform::HeadlessFrontEnd fe({k});
    ASSERT_EQ(Run(fe, [&] { toolkit::EditForm(3, current, f.row, f.col, f.mask, f.value, 0x70); }), 0);
    EXPECT_EQ(current, 2) << std::hex << k;
    EXPECT_EQ(toolkit::LastKey(), k == key::Up ? toolkit::lastkey::Up : toolkit::lastkey::Enter);
  }
}

TEST_F(LineEditorScreen, FormShowsEveryValueWithTheAttributesOnScreen) {
  Form f;
  f.value[1] = "PA   ";
  f.value[2] = "EU-14";
  f.value[3] = "  5";
  for (int r = 3; r <= 5; ++r) toolkit::PrintAt(r, 10, "     ", 0x47);
  int current = 1;
  platform::HeadlessFrontEnd fe;
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(4, 10, 5), "EU-14");
    EXPECT_EQ(platform::AttrAt(4, 10), 0x47);
    EXPECT_EQ(platform::TextAt(5, 10, 3), "  5");
    EXPECT_EQ(platform::AttrAt(3, 10), 0x70);  // the field being edited
  });
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, [&] { toolkit::EditForm(3, current, f.row, f.col, f.mask, f.value, 0x70); }), 0);
  EXPECT_EQ(platform::AttrAt(3, 10), 0x47);
}

TEST_F(LineEditorScreen, F1ExitKeepsTheResumePositionForTheSameField) {
  Form f;
  toolkit::SetFormExitKeys(toolkit::ExitKeys({key::F1}));
  int current = 3;
  platform::HeadlessFrontEnd fe;
  fe.Type("12");
  fe.Add(key::F1);
  ASSERT_EQ(Run(fe, [&] { toolkit::EditForm(3, current, f.row, f.col, f.mask, f.value, 0x70); }), 0);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(toolkit::LastKey(), toolkit::lastkey::F1);
  EXPECT_EQ(f.value[3], " 12");

  // Called again on field 3, the cursor is where it was: offset 2.
  platform::HeadlessFrontEnd again;
  again.Add([] {
    int r, c;
    toolkit::GetCursor(r, c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 12);
  });
  again.Type("3");
  again.Add(key::Esc);
  ASSERT_EQ(Run(again, [&] { toolkit::EditForm(3, current, f.row, f.col, f.mask, f.value, 0x70); }), 0);
  EXPECT_EQ(f.value[3], " 13");

  // Another field starts at its beginning.
  current = 2;
  platform::HeadlessFrontEnd other;
  other.Add([] {
    int r, c;
    toolkit::GetCursor(r, c);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(c, 10);
  });
  other.Add(key::Esc);
  ASSERT_EQ(Run(other, [&] { toolkit::EditForm(3, current, f.row, f.col, f.mask, f.value, 0x70); }), 0);
}

}  // namespace

namespace {

// Any key on any mask: the buffer keeps the mask's length and its
// literals, and the cursor stays inside the current segment.
TEST(LineEditorKeys, RandomKeysKeepTheBufferSound) {
  const char* masks[] = {"LL-##",
                         "###",
                         "?",
                         "(###) ###-####",
                         "@@/@@/@@@@",
                         "Cc Rr Xx $$",
                         "l",
                         "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#",
                         "LLLLLLLLLLLLLLLLLLLL",
                         "--##--"};
  const uint16_t special[] = {key::Left, key::Right,    key::Home,      key::End,   key::Del,  key::Backspace,
                              key::Ins,  key::CtrlLeft, key::CtrlRight, key::CtrlR, key::CtrlY};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (const char* mask : masks) {
    const std::string m = mask;
    for (int round = 0; round < 200; ++round) {
      Field f;
      std::string value;
      for (size_t i = 0; i < m.size(); ++i) value += char(' ' + next() % 95);
      toolkit::lineedit::Begin(f, m, value, int(next() % (m.size() + 1)));
      for (int k = 0; k < 60; ++k) {
        uint16_t word;
        switch (next() % 3) {
          case 0: word = special[next() % (sizeof special / sizeof special[0])]; break;
          case 1: word = key::Char(uint8_t(' ' + next() % 95)); break;
          default: word = uint16_t(next() % 256);  // any character, scan code 0
        }
        toolkit::lineedit::Key(f, word);
        ASSERT_EQ(f.buffer.size(), m.size()) << m;
        for (size_t i = 0; i < m.size(); ++i) {
          if (!toolkit::lineedit::IsEditPosition(m[i])) {
            ASSERT_EQ(f.buffer[i], m[i]) << m;
          }
        }
        ASSERT_FALSE(f.segments.empty());
        ASSERT_GE(f.segment, 0);
        ASSERT_LT(f.segment, int(f.segments.size()));
        ASSERT_GE(f.pos, 0);
        ASSERT_LT(f.pos, f.segments[size_t(f.segment)].length) << m;
      }
    }
  }
}

}  // namespace

namespace {

// Typing converts the case of the segment typed into, and of no other.
TEST(LineEditorTyping, OnlyTheSegmentTypedIntoChangesCase) {
  Outcome o = Feed("LL-LL", "ab-cd",
                   std::vector<uint16_t>{key::Right, key::Right} + Typed("x") + std::vector<uint16_t>{key::Enter});
  EXPECT_EQ(o.value, "ab-XC");
}

}  // namespace
