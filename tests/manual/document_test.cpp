// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "manual/chapters.h"
#include "manual/state.h"
#include "manual_fixture.h"
#include "platform/os/runerror.h"

using manual_test::NumberedLines;
using manual_test::Pad;
using manual_test::StoredText;

namespace {

// Checks how a stored manual becomes the viewer's numbered lines, and how chapters are then found
// and headings recognised among them. The tests put a store in place, load it and ask about its
// lines, which count from 1, so that 0 can mean no match. Viewer state and the error handler
// outlive a single test, so both are reset before each one. Failing loads are observed through a
// handler, whose answer picks retry or end, and through the ProgramEnd that follows. The packing
// test stands apart: it runs an external command on good and bad texts and reads its messages.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manual::ResetViewer();
    platform::DisarmErrorHandler();
  }
  // The handlers armed below capture locals of the test body by reference, so none may stay armed
  // once that body has returned.
  void TearDown() override { platform::DisarmErrorHandler(); }
  void Load(const std::string& stored) {
    // The store has to be set first, because loading takes its lines from it.
    manual::SetManualStore(stored);
    manual::LoadManual();
  }
};

TEST_F(DocumentTest, LoadsEveryLineBetweenItsQuotes) {
  Load(StoredText({"< 11>Preface.", "first text line", "", "< 12>Next"}));
  ASSERT_EQ(manual::LineCount(), 4);
  const auto& lines = manual::Viewer().lines;
  ASSERT_EQ(lines.size(), 6u);  // slot 0, four lines, the end marker's slot
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(manual::Line(1), Pad("< 11>Preface."));
  EXPECT_EQ(manual::Line(2), Pad("first text line"));
  EXPECT_EQ(manual::Line(3), Pad(""));
  EXPECT_EQ(lines[5].substr(0, 7), "<einde>");
  // A well-formed store's lines are its own bytes, not copies.
  const std::string_view store = manual::Viewer().store;
  // The pointer must lie inside the store's own range, so the store has to stay alive and
  // unchanged for as long as the lines are used.
  EXPECT_TRUE(lines[1].data() >= store.data() && lines[1].data() < store.data() + store.size());
}

TEST_F(DocumentTest, StoredFormDetails) {
  // Blanks and tabs before the opening quote are skipped; text after the
  // closing quote is ignored; commas and leading blanks inside stay.
  std::string stored = " \t\"" + Pad("  a, b") + "\"    \"\r" + "\"" + Pad("< 11>Two") + "\"junk\r" + "\"<einde>\"" +
                       std::string(69, ' ') + "\"\r" + char(26);
  Load(stored);
  ASSERT_EQ(manual::LineCount(), 2);
  EXPECT_EQ(manual::Line(1), Pad("  a, b"));
  EXPECT_EQ(manual::Line(2), Pad("< 11>Two"));
}

TEST_F(DocumentTest, EndMarkerComparedOnSevenCharacters) {
  struct Case {
    std::string marker;
    int count;
  } cases[] = {
      {"\"<einde>\"", 1},
      {"\"<einde>and more\"", 1},
      {"\"<einde>", 1},  // no closing quote: the value runs to the line end
      {"   \"<einde>\"   \"", 1},
  };
  for (const auto& c : cases) {
    manual::ResetViewer();
    // The line after the marker shows where loading stopped: a marker that was not recognised
    // would let "after" into the count.
    Load("\"" + Pad("only") + "\"\r" + c.marker + "\r\"" + Pad("after") + "\"\r" + char(26));
    EXPECT_EQ(manual::LineCount(), c.count) << c.marker;
  }
}

TEST_F(DocumentTest, EndMarkerFirstGivesAnEmptyManual) {
  Load(StoredText({}));
  EXPECT_EQ(manual::LineCount(), 0);
  EXPECT_EQ(manual::FindChapter("< 11>"), 0);
  // An empty key is a substring of any line, so 0 here shows that no line was searched, slot 0
  // included.
  EXPECT_EQ(manual::FindChapter(""), 0);
}

TEST_F(DocumentTest, MissingEndMarkerIsOutOfData) {
  manual::SetManualStore(StoredText({"< 11>Preface.", "text"}, /*endMarker=*/false));
  // Retry reads again and fails again; Stop ends the program.
  std::vector<int> seen;
  platform::ArmErrorHandler([&](int number, int) {
    // The number is stored before the size is compared: calls one and two see sizes 1 and 2 and
    // ask for a retry, call three sees 3 and stops. That gives three equal entries.
    seen.push_back(number);
    return seen.size() < 3;
  });
  EXPECT_THROW(manual::LoadManual(), platform::ProgramEnd);
  EXPECT_EQ(seen, (std::vector<int>{4, 4, 4}));
}

TEST_F(DocumentTest, MissingEndMarkerBeforeTheHandlerEndsWithThePlainLine) {
  manual::SetManualStore("\"" + Pad("no marker") + "\"\r");
  try {
    manual::LoadManual();
    FAIL() << "loading must not succeed";
  } catch (const platform::ProgramEnd& end) {
    // With no handler armed there is nobody to offer a retry, so the first failure ends the
    // program at once, with a non-zero code.
    EXPECT_NE(end.code, 0);
  }
}

TEST_F(DocumentTest, LineCountBeyond32767Overflows) {
  std::string stored;
  // The count must fit a signed 16-bit integer, whose largest value is 32767, so 32768 text lines
  // are one too many.
  for (int i = 0; i < 32768; ++i) stored += "\"x\"\r";
  stored += "\"<einde>\"\r";
  stored += char(26);
  manual::SetManualStore(stored);
  int error = 0;
  platform::ArmErrorHandler([&](int number, int) {
    error = number;
    return false;
  });
  EXPECT_THROW(manual::LoadManual(), platform::ProgramEnd);
  EXPECT_EQ(error, 6);

  // One line fewer still loads.
  manual::ResetViewer();
  // Each stored line here is four bytes (quote, x, quote, CR), so this removes exactly one line
  // and leaves 32767.
  stored.erase(0, 4);
  Load(stored);
  EXPECT_EQ(manual::LineCount(), 32767);
}

TEST_F(DocumentTest, FindChapterTakesTheFirstLineContainingTheKey) {
  Load(StoredText({"< 11>Preface", "see chapter < 13> below", "< 12>Middle", "< 13>Credits", "< 12>again"}));
  struct Case {
    std::string key;
    int line;
  } cases[] = {
      {"< 11>", 1},   {"< 13>", 2},  // found inside the earlier text line first
      {"< 12>", 3},                  // the first of two occurrences
      {"< 14>", 0},                  // no line holds it
      {"Credits", 4},                // plain substring search
      {"credits", 0},                // case-sensitive
      {"<  11>", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(manual::FindChapter(c.key), c.line) << c.key;
}

TEST_F(DocumentTest, HeadingLinesAndTheirHeadingForm) {
  struct Case {
    std::string line;
    bool heading;
  } cases[] = {
      {Pad("< 11>Preface."), true},
      {Pad("<abc>looks like one"), true},  // any text line with < in 1 and > in 5
      {Pad(" < 11>indented"), false},
      {Pad("< 11 >"), false},
      {"<abc>", true},
      {"<ab>", false},  // shorter than 5 characters
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(manual::IsHeading(c.line), c.heading) << c.line;

  std::string form = manual::HeadingForm(Pad("< 11>Preface."));
  // The form keeps the length of its input: dropping the five key characters leaves 71 of 76, and
  // five blanks at the end fill it up again. By the same rule "<abc>" becomes five blanks.
  EXPECT_EQ(form.size(), 76u);
  EXPECT_EQ(form, Pad("Preface."));
  EXPECT_EQ(manual::HeadingForm("<abc>"), "     ");
}

// The text that ships with the program.
TEST_F(DocumentTest, BuiltInManualHasEveryChapterTheMenusAskFor) {
  // No store is set here, so what gets loaded is the text in place after the reset.
  manual::LoadManual();
  int n = manual::LineCount();
  EXPECT_GE(n, 500);
  for (int i = 1; i <= n; ++i) ASSERT_EQ(manual::Line(i).size(), 76u) << "line " << i;
  manual::ForEachChapterKey([&](std::string_view key) {
    int at = manual::FindChapter(std::string(key));
    ASSERT_GT(at, 0) << key;
    // The search also matches a key quoted inside a text line, so a mention ahead of the heading
    // would be found first. Comparing the first five characters proves that the hit is the heading
    // itself.
    EXPECT_EQ(manual::Line(at).substr(0, 5), key);
  });
  int last = 0;
  for (int i = 1; i <= n; ++i)
    if (manual::IsHeading(manual::Line(i))) last = i;
  EXPECT_EQ(manual::Line(last).substr(0, 5), manual::kLastChapter);
  EXPECT_EQ(manual::BuiltInManual().back(), char(26));
}

#ifdef MRDN_PACK_MANUAL
// The build step refuses a bad manual text with a clear message.
TEST(PackManual, RejectsBadTextWithLineNumber) {
  // Builds one heading line per chapter key and puts the last chapter at the end, whatever its
  // place in the key list. The end marker is left out so that each case can append its own lines
  // first. The "short" case expects its bad line to be number 27, right after these lines, so a
  // change in the number of chapter keys moves that number.
  auto good = [] {
    std::string s;
    manual::ForEachChapterKey([&](std::string_view k) {
      if (k != manual::kLastChapter) s += "\"" + Pad(std::string(k) + "Title") + "\"\n";
    });
    s += "\"" + Pad(std::string(manual::kLastChapter) + "Epilogue") + "\"\n";
    return s;
  };
  struct Case {
    std::string name, text, message;
    int rc;
  } cases[] = {
      {"good", good() + "\"<einde>\"\n", "", 0},
      {"short", good() + "\"" + std::string(75, 'x') + "\"\n\"<einde>\"\n", ":27: error: line is 75 characters", 1},
      {"unquoted", good() + std::string(76, 'x') + "\n\"<einde>\"\n", "quoted item", 1},
      {"no end", good(), "no end marker", 1},
      {"missing key", "\"" + Pad("< 11>Only one") + "\"\n\"" + Pad("< 16>Last") + "\"\n\"<einde>\"\n",
       "no heading line for chapter < 13>", 1},
      {"last chapter", good() + "\"" + Pad("< 99>After") + "\"\n\"<einde>\"\n", "last chapter must be < 16>", 1},
      {"no cp437", good() + "\"" + Pad("€ sign") + "\"\n\"<einde>\"\n", "code page 437", 1},
  };
  for (const auto& c : cases) {
    std::string in = "pack_case.txt", out = "pack_case.cpp", err = "pack_case.err";
    // The temporary stream is closed at the end of this statement, so the text is complete on disk
    // before the command reads it.
    std::ofstream(in, std::ios::binary) << c.text;
    std::string cmd = std::string(MRDN_PACK_MANUAL) + " " + in + " " + out + " 2>" + err;
    int rc = std::system(cmd.c_str());
    // The value from system() is a wait status and not the plain exit code (an exit code of 1
    // commonly arrives as 256), so it is reduced to zero or non-zero before comparing.
    EXPECT_EQ(rc == 0 ? 0 : 1, c.rc) << c.name;
    std::ifstream e(err);
    std::string msg((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    if (!c.message.empty()) {
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.name << ": " << msg;
    }
  }
  // Run from any directory, the test leaves nothing behind.
  for (const char* f : {"pack_case.txt", "pack_case.cpp", "pack_case.err"}) std::remove(f);
}
#endif

}  // namespace
