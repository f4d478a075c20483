// SPDX-License-Identifier: GPL-3.0-or-later
// The prefix record editor driven by key scripts on small prefix files.
#include "prefixedit/record_editor.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/errorreport.h"
#include "fixture.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/headless.h"
#include "platform/os/cp437.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/actions.h"
#include "prefixedit/browser.h"
#include "prefixedit/menus.h"
#include "prefixedit/record_buffer.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/line_editor.h"

namespace {

namespace key = platform::key;
using namespace prefixedit;
using namespace prefixdb;
using prefixedit_test::ReadFile;
using prefixedit_test::RecordImage;
using prefixedit_test::WriteFile;

const std::string kDL = RecordImage("DL", "Fed. Rep. of Germany", "EU-14", "28", "", "", "JO40");
const std::string kPA = RecordImage("PA", "NETHERLANDS", "EU-14", "27", "", "", "JO22");
const std::string kPA0 = RecordImage("PA0", "NETHERLANDS ZERO", "EU-14", "27", "", "", "JO21");
const std::string kG = RecordImage("G", "ENGLAND", "EU-14", "27", "", "", "IO91");

// The help line as shown: carets gone, padded to the row.
std::string Shown(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != '^') s += c;
  s.resize(80, ' ');
  return s;
}

class RecordEditorFlow : public prefixedit_test::InDirectory {
 protected:
  void SetUp() override {
    InDirectory::SetUp();
    toolkit::ResetLineEditor();
    ReadFieldTable();
  }

  // A prefix file of these records and a search file built over it.
  void Files(const std::vector<std::string>& records, bool withSearchFile = true) {
    std::string bytes;
    for (const std::string& r : records) bytes += r;
    WriteFile("meridan.prf", bytes);
    if (!withSearchFile) return;
    OpenPrefixFile();
    OpenSearchFile();
    CountPrefixRecords();
    RebuildSearchFile(prefixedit::Editor().RecordCount);
    CloseSearchFile();
    ClosePrefixFile();
  }
  void StandardFiles() { Files({kDL, kPA, kPA0, kG}); }

  std::string Record(int n) { return ReadFile("meridan.prf").substr(size_t(n - 1) * 46, 46); }

  // Record numbers the search file gives for text.
  std::vector<int32_t> Find(const std::string& text) {
    OpenPrefixFile();
    OpenSearchFile();
    CountPrefixRecords();
    Editor().MatchCount = 0;
    FindPrefix(text);
    std::vector<int32_t> found(Editor().MatchList.begin() + 1, Editor().MatchList.begin() + 1 + Editor().MatchCount);
    CloseSearchFile();
    ClosePrefixFile();
    return found;
  }

  int Run(platform::HeadlessFrontEnd& fe, void (*action)()) {
    int code = platform::RunHeadless(
        [&] {
          action();
          return 0;
        },
        fe);
    EXPECT_EQ(fe.Remaining(), 0u) << "keys left over";
    return code;
  }

  static std::function<void()> CursorAt(int row, int col) {
    return [row, col] {
      int r, c;
      toolkit::GetCursor(r, c);
      EXPECT_EQ(r, row) << "cursor row";
      EXPECT_EQ(c, col) << "cursor column";
    };
  }
  static std::function<void()> HelpIs(const std::string& text) {
    return [text] { EXPECT_EQ(platform::RowBytes(25), Shown(text)); };
  }
  static std::function<void()> SavePromptShown() {
    return [] {
      EXPECT_EQ(platform::TextAt(11, 4, 11), "Save    Y/n");
      EXPECT_EQ(platform::AttrAt(11, 4), 0x4F);
      EXPECT_EQ(platform::RowBytes(25), Shown(" ^ENTER, Y, y^ = Continue    ^Other key^ = DO NOT save  "));
    };
  }
};

const char* const kEditPrefixHelp = " ^ESC^-Menu  ^Letter (Number) + ENTER^ = Search ";
const char* const kEditFieldHelp = " ^ESC^-Menu  ^F1^-Prefix  ^F2^-Save    ";
const char* const kAddPrefixHelp = " ^ESC^-Menu  ^New Prefix + ENTER^ = Input     ^F2^-Show Prefix list      ";
const char* const kAddFieldHelp = " ^ESC^-Menu  ^F1^-Prefix  ^ENTER after Dist^-Add and save         ";

// ---------------------------------------------------------------------- Edit

TEST_F(RecordEditorFlow, EditScreenAndOneMatchLoadsTheRecordIntoTheForm) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(2, 32, 18), " Edit prefix data ");
    EXPECT_EQ(platform::AttrAt(2, 32), 0x1F);
    EXPECT_EQ(platform::AttrAt(3, 2), 0x17);
    // The form window, its labels and its blank fields.
    EXPECT_EQ(platform::TextAt(14, 2, 1), "\xDA");
    EXPECT_EQ(platform::TextAt(22, 35, 1), "\xD9");
    const char* labels[] = {
        "Prefix  : ", "Country : ", "CQ-ZONE : ", "ITU     : ", "Azimuth : ", "Distance: ", "Locator : "};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(platform::TextAt(15 + i, 4, 10), labels[i]);
      EXPECT_EQ(platform::AttrAt(15 + i, 4), 0x4F);
    }
    EXPECT_EQ(platform::TextAt(16, 14, 20), std::string(20, ' '));
    EXPECT_EQ(platform::AttrAt(16, 14), 0x47);
    EXPECT_EQ(platform::AttrAt(15, 14), 0x70);  // Prefix is being edited
  });
  fe.Add(CursorAt(15, 14));
  fe.Add(HelpIs(kEditPrefixHelp));
  fe.Type("dl");
  fe.Add(key::Enter);
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(15, 14, 5), "DL   ");
    EXPECT_EQ(platform::TextAt(16, 14, 20), "Fed. Rep. of Germany");
    EXPECT_EQ(platform::TextAt(17, 14, 5), "EU-14");
    EXPECT_EQ(platform::TextAt(18, 14, 2), "28");
    EXPECT_EQ(platform::TextAt(21, 14, 6), "JO40  ");
    EXPECT_EQ(Editor().CurrentRecord, 1);
  });
  fe.Add(CursorAt(16, 14));
  fe.Add(HelpIs(kEditFieldHelp));
  fe.Add(key::Up);  // from Country to Locator
  fe.Add(CursorAt(21, 14));
  fe.Add(key::Down);  // and round again to Country
  fe.Add(CursorAt(16, 14));
  fe.Add(key::PgUp);
  fe.Add(CursorAt(21, 14));
  fe.Add(key::Enter);  // ENTER wraps from Locator to Country, never to Prefix
  fe.Add(CursorAt(16, 14));
  fe.Add(key::Esc);  // nothing changed: no prompt
  ASSERT_EQ(Run(fe, EditPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);
  EXPECT_EQ(toolkit::WindowCount(), 0);
  EXPECT_EQ(platform::RowBytes(25), Shown(" ^ESC^-Previous Menu "));
  EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
  EXPECT_FALSE(dos::IsOpen(kSearchFileNumber));
}

TEST_F(RecordEditorFlow, EditEscWithAChangeAsksAndOnlyEnterOrYSaves) {
  struct Case {
    uint16_t answer;
    bool saved;
  } cases[] = {
      {key::Enter, true}, {key::Char('y'), true}, {key::Char('Y'), true},  {key::Char('n'), false},
      {key::Esc, false},  {key::F2, false},       {key::Char(' '), false},
  };
  for (const Case& c : cases) {
    StandardFiles();
    platform::HeadlessFrontEnd fe;
    fe.Type("dl");
    fe.Add(key::Enter);
    fe.Add(key::CtrlY);
    fe.Type("germany");
    fe.Add(key::Esc);
    fe.Add(SavePromptShown());
    fe.Add(c.answer);
    ASSERT_EQ(Run(fe, EditPrefixData), 0) << std::hex << c.answer;
    EXPECT_EQ(Record(1), c.saved ? RecordImage("DL", "GERMANY", "EU-14", "28", "", "", "JO40") : kDL)
        << std::hex << c.answer;
    EXPECT_EQ(Record(2), kPA);
    EXPECT_EQ(toolkit::WindowCount(), 0);
  }
}

TEST_F(RecordEditorFlow, EditLeavingAFieldUnchangedAsksNothing) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("g");
  fe.Add(key::Enter);
  fe.Type("x");
  fe.Add(key::Backspace);  // back to the text it had
  fe.Add(key::Down);
  fe.Add(key::Down);
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, EditPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);
}

TEST_F(RecordEditorFlow, EditF1AfterAChangeAsksThenClearsTheForm) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("g");
  fe.Add(key::Enter);
  fe.Add(key::Down);
  fe.Add(key::CtrlY);
  fe.Type("na15");
  fe.Add(key::F1);
  fe.Add(SavePromptShown());
  fe.Add(key::Char('y'));
  fe.Add([] {
    for (int r = 15; r <= 21; ++r) EXPECT_EQ(platform::TextAt(r, 14, 5), "     ") << r;
    EXPECT_EQ(Editor().CurrentRecord, 0);
  });
  fe.Add(CursorAt(15, 14));
  fe.Add(HelpIs(kEditPrefixHelp));
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, EditPrefixData), 0);
  EXPECT_EQ(Record(4), RecordImage("G", "ENGLAND", "NA-15", "27", "", "", "IO91"));
}

TEST_F(RecordEditorFlow, EditF2SavesInPlaceAndKeepsEditing) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Add(key::F2);  // in Prefix: nothing
  fe.Type("dl");
  fe.Add(key::Enter);
  fe.Add(key::F2);  // loaded, unchanged: written back as it is
  fe.Add(key::Up);
  fe.Add(key::CtrlY);
  fe.Type("jo33aa");
  fe.Add(key::F2);
  fe.Add(CursorAt(21, 19));  // the same field, where the cursor was
  fe.Add(key::Esc);          // saved: no prompt
  ASSERT_EQ(Run(fe, EditPrefixData), 0);
  EXPECT_EQ(Record(1), RecordImage("DL", "Fed. Rep. of Germany", "EU-14", "28", "", "", "JO33AA"));
  EXPECT_EQ(ReadFile("meridan.prf").size(), 4u * 46u);
}

TEST_F(RecordEditorFlow, EditUnknownPrefixShowsTheTextAndLoadsNothing) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("zz");
  fe.Add(key::Enter);
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(15, 14, 5), "ZZ   ");
    EXPECT_EQ(platform::TextAt(16, 14, 20), "***** UNKNOWN ******");
    EXPECT_EQ(Editor().CurrentRecord, 0);
  });
  fe.Add(CursorAt(15, 16));  // still in Prefix, where the cursor was
  fe.Add(key::F2);           // nothing loaded: nothing written
  fe.Add(key::Down);         // Prefix does not move
  fe.Add(CursorAt(15, 16));
  fe.Add(key::Enter);  // the same unknown prefix again
  fe.Add(CursorAt(15, 16));
  fe.Add(key::CtrlY);
  fe.Add(key::Enter);  // an empty prefix clears the form
  fe.Add([] { EXPECT_EQ(platform::TextAt(16, 14, 20), std::string(20, ' ')); });
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, EditPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);
}

TEST_F(RecordEditorFlow, EditSeveralMatchesOpenThePicker) {
  // ENTER in the picker loads the chosen record.
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("pa");
  fe.Add(key::Enter);
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(4, 40, 16), "PA     NETHERLAN");
    EXPECT_EQ(platform::TextAt(5, 40, 21), "PA0    NETHERLANDS ZE");
    EXPECT_EQ(platform::RowBytes(25),
              Shown(" ^ESC^-Menu  ^F1^-Prefix  ^ENTER^-Edit  ^PgUp/PgDn^-Previous/Next page  ^\x18+\x19^-Menuline "));
  });
  fe.Add(key::Down);
  fe.Add(key::Enter);
  fe.Add([] {
    EXPECT_EQ(Editor().CurrentRecord, 3);
    EXPECT_EQ(platform::TextAt(15, 14, 5), "PA0  ");
    EXPECT_EQ(platform::TextAt(16, 14, 20), "NETHERLANDS ZERO    ");
    EXPECT_EQ(platform::TextAt(21, 14, 6), "JO21  ");
    EXPECT_EQ(platform::TextAt(5, 40, 3), "   ");  // the picker is closed
  });
  fe.Add(CursorAt(16, 14));
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, EditPrefixData), 0);

  // F1 in the picker clears the form and goes back to Prefix.
  platform::HeadlessFrontEnd f1;
  f1.Type("pa");
  f1.Add(key::Enter);
  f1.Add(key::F1);
  f1.Add([] {
    EXPECT_EQ(Editor().CurrentRecord, 0);
    EXPECT_EQ(platform::TextAt(15, 14, 5), "     ");
    EXPECT_EQ(platform::TextAt(16, 14, 20), std::string(20, ' '));
  });
  f1.Add(HelpIs(kEditPrefixHelp));
  f1.Add(key::Esc);
  ASSERT_EQ(Run(f1, EditPrefixData), 0);

  // ESC in the picker ends the editor run.
  platform::HeadlessFrontEnd esc;
  esc.Type("pa");
  esc.Add(key::Enter);
  esc.Add(key::Esc);
  ASSERT_EQ(Run(esc, EditPrefixData), 0);
  EXPECT_EQ(toolkit::WindowCount(), 0);
  EXPECT_EQ(platform::RowBytes(25), Shown(" ^ESC^-Previous Menu "));
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);
}

TEST_F(RecordEditorFlow, EditEndsAtOnceWithoutRecordsOrSearchFile) {
  for (int variant = 0; variant < 3; ++variant) {
    if (variant == 0) Files({});                 // no records
    if (variant == 1) Files({kDL, kPA}, false);  // no search file
    if (variant == 2) {
      Files({kDL, kPA}, false);
      WriteFile("meridan.pri", "");  // an empty one
    }
    Editor().CurrentRecord = 7;
    platform::HeadlessFrontEnd fe;  // not a single key is read
    ASSERT_EQ(Run(fe, EditPrefixData), 0) << variant;
    EXPECT_EQ(Editor().CurrentRecord, 0);
    EXPECT_EQ(toolkit::WindowCount(), 0);
    EXPECT_EQ(platform::RowBytes(25), Shown(" ^ESC^-Previous Menu "));
    EXPECT_FALSE(dos::IsOpen(kPrefixFileNumber));
    std::filesystem::remove("meridan.pri");
  }
}

TEST_F(RecordEditorFlow, AFailedWriteIsReportedAndRetryWritesIt) {
  StandardFiles();
  int reports = 0, reported = 0;
  platform::ArmErrorHandler([&](int number, int) {
    ++reports;
    reported = number;
    return true;  // Retry
  });
  platform::HeadlessFrontEnd fe;
  fe.Type("g");
  fe.Add(key::Enter);
  fe.Add(key::CtrlY);
  fe.Type("scotland");
  fe.Add(key::Esc);
  fe.Add([] { dos::InjectFault(dos::Op::Write, ENOSPC, 0, 1, "meridan.prf"); });
  fe.Add(key::Char('y'));
  ASSERT_EQ(Run(fe, EditPrefixData), 0);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(reported, 61);
  EXPECT_EQ(Record(4), RecordImage("G", "SCOTLAND", "EU-14", "27", "", "", "IO91"));
}

// An append that fails on either file is reported and written again on
// Retry: the record is in the prefix file once and found through the index.
TEST_F(RecordEditorFlow, AFailedAppendIsRetriedOnBothFiles) {
  for (const char* file : {"meridan.prf", "meridan.pri"}) {
    StandardFiles();
    int reports = 0;
    platform::ArmErrorHandler([&](int number, int) {
      ++reports;
      EXPECT_EQ(number, 57);
      return true;
    });
    platform::HeadlessFrontEnd fe;
    fe.Type("oh");
    for (int i = 0; i < 7; ++i) fe.Add(key::Enter);
    fe.Add([file] { dos::InjectFault(dos::Op::Write, EIO, 0, 1, file); });
    fe.Add(key::Char('y'));
    fe.Add(key::Esc);
    ASSERT_EQ(Run(fe, AddPrefixData), 0) << file;
    EXPECT_EQ(reports, 1) << file;
    EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG + RecordImage("OH", "", "  -  ")) << file;
    EXPECT_EQ(Find("OH"), std::vector<int32_t>({5})) << file;
    EXPECT_EQ(std::filesystem::file_size("meridan.pri"), (677u + 5u) * 14u) << file;
    platform::DisarmErrorHandler();
  }
}

// A search file built for a longer list, the list cut back to five records,
// then an Add of JA taking record 6: the entry VK still names record 6.
TEST_F(RecordEditorFlow, EditPassesOverEntriesWhoseRecordNoLongerHoldsThePrefix) {
  const std::string kVK = RecordImage("VK", "AUSTRALIA", "OC-30", "55", "", "", "QF56");
  const std::string kJA = RecordImage("JA", "JAPAN", "AS-25", "45", "", "", "PM95");
  Files({kDL, kPA, kPA0, kG, RecordImage("9A", "CROATIA", "EU-15", "15", "", "", "JN75"), kVK});
  WriteFile("meridan.prf", ReadFile("meridan.prf").substr(0, 5 * 46));
  {
    platform::HeadlessFrontEnd add;
    add.Type("ja");
    add.Add(key::Enter);
    add.Type("japan");
    add.Add(key::Enter);
    add.Type("as25");
    add.Add(key::Enter);
    add.Type("45");
    for (int i = 0; i < 3; ++i) add.Add(key::Enter);
    add.Type("pm95");
    add.Add(key::Enter);
    add.Add(key::Char('y'));
    add.Add(key::Esc);
    ASSERT_EQ(Run(add, AddPrefixData), 0);
  }
  ASSERT_EQ(Record(6), kJA);
  ASSERT_EQ(Find("VK"), std::vector<int32_t>({6}));  // the stale entry is still there

  auto toldStale = [] {
    return [] {
      EXPECT_EQ(platform::TextAt(11, 4, 41), "Searchfile out of date: Create Searchfile");
      EXPECT_EQ(platform::AttrAt(11, 4), 0x4F);
      EXPECT_EQ(platform::TextAt(12, 15, 18), " Press any key... ");
      EXPECT_EQ(platform::RowBytes(25), std::string(80, ' '));
    };
  };
  platform::HeadlessFrontEnd fe;
  fe.Type("vk");
  fe.Add(key::Enter);
  fe.Add(toldStale());
  fe.Add(key::Char(' '));
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(16, 14, 20), "***** UNKNOWN ******");
    EXPECT_EQ(Editor().CurrentRecord, 0);
    EXPECT_EQ(platform::TextAt(11, 4, 10), std::string(10, ' '));  // the message is gone
  });
  fe.Add(HelpIs(kEditPrefixHelp));
  fe.Add(key::F2);  // nothing loaded: nothing written
  fe.Add(key::CtrlY);
  fe.Type("ja");  // the entry the Add made is sound: loaded, no message
  fe.Add(key::Enter);
  fe.Add([] {
    EXPECT_EQ(Editor().CurrentRecord, 6);
    EXPECT_EQ(platform::TextAt(16, 14, 5), "JAPAN");
  });
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, EditPrefixData), 0);
  EXPECT_EQ(Record(6), kJA);
  EXPECT_EQ(ReadFile("meridan.prf").size(), 6u * 46u);

  // Some entries sound, some stale: the sound ones alone are offered, so
  // one left loads at once and two open the picker with just those two.
  struct Case {
    std::vector<std::string> indexed, now;
    const char* search;
    std::vector<int32_t> offered;
  } cases[] = {
      {{kDL, kPA, kPA0, kG}, {kDL, kPA, kG, kG}, "pa", {2}},
      {{kPA, kPA0, kPA, kG}, {kPA, kPA0, kG, kPA}, "pa", {1, 2}},  // record 4 has no entry
      {{kPA, kPA0, kG}, {kPA0, kPA, kG}, "pa0", {}},               // swapped: both entries stale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    Files(c.indexed);
    std::string now;
    for (const std::string& r : c.now) now += r;
    WriteFile("meridan.prf", now);
    platform::HeadlessFrontEnd f;
    f.Type(c.search);
    f.Add(key::Enter);
    f.Add(toldStale());
    f.Add(key::Char(' '));
    if (c.offered.empty()) {
      f.Add([] {
        EXPECT_EQ(Editor().CurrentRecord, 0);
        EXPECT_EQ(platform::TextAt(16, 14, 20), "***** UNKNOWN ******");
      });
    } else if (c.offered.size() == 1) {
      f.Add([&c] { EXPECT_EQ(Editor().CurrentRecord, c.offered[0]); });
    } else {
      f.Add([&c] {
        ASSERT_EQ(Editor().MatchCount, int16_t(c.offered.size()));
        for (size_t i = 0; i < c.offered.size(); ++i) EXPECT_EQ(Editor().MatchList[i + 1], c.offered[i]) << i;
        EXPECT_EQ(platform::TextAt(3, 57, 3), " " + std::to_string(c.offered.size()) + " ");
      });
      f.Add(key::Down);
      f.Add(key::Enter);
      f.Add([&c] { EXPECT_EQ(Editor().CurrentRecord, c.offered[1]); });
    }
    f.Add(key::Esc);
    ASSERT_EQ(Run(f, EditPrefixData), 0);
    EXPECT_EQ(ReadFile("meridan.prf"), now);
  }
}

// ----------------------------------------------------------------------- Add

TEST_F(RecordEditorFlow, AddTypesANewRecordAppendsItAndEntersItInTheSearchFile) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Add([] { EXPECT_EQ(platform::TextAt(2, 33, 17), " Add prefix data "); });
  fe.Add(HelpIs(kAddPrefixHelp));
  fe.Add(key::Enter);  // an empty prefix goes nowhere
  fe.Add(CursorAt(15, 14));
  fe.Type("9a");
  fe.Add(key::Enter);
  fe.Add(CursorAt(16, 14));
  fe.Add(HelpIs(kAddFieldHelp));
  fe.Type("croatia");
  fe.Add(key::Enter);
  fe.Type("eu15");
  fe.Add(key::Enter);
  fe.Type("15");
  fe.Add(key::Enter);
  fe.Add(key::Enter);  // Azimuth and Distance stay blank
  fe.Add(key::Enter);
  fe.Add(CursorAt(21, 14));
  fe.Type("jn75");
  fe.Add(key::Enter);  // ENTER in Locator: the prompt
  fe.Add(SavePromptShown());
  fe.Add(key::Char('Y'));
  fe.Add([] {
    for (int r = 15; r <= 21; ++r) EXPECT_EQ(platform::TextAt(r, 14, 5), "     ") << r;
    EXPECT_EQ(Editor().RecordCount, 5);
  });
  fe.Add(CursorAt(15, 14));  // ready for the next new record
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, AddPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"),
            kDL + kPA + kPA0 + kG + RecordImage("9A", "CROATIA", "EU-15", "15", "", "", "JN75"));
  EXPECT_EQ(Find("9A"), std::vector<int32_t>({5}));
  EXPECT_EQ(Find("DL"), std::vector<int32_t>({1}));
  EXPECT_EQ(std::filesystem::file_size("meridan.pri"), (677u + 5u) * 14u);
  EXPECT_EQ(toolkit::WindowCount(), 0);
}

TEST_F(RecordEditorFlow, AddEnterInLocatorAsksEvenForBlankFieldsAndNoKeepsEditing) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("k");
  for (int i = 0; i < 7; ++i) fe.Add(key::Enter);
  fe.Add(SavePromptShown());
  fe.Add(key::Char('n'));  // not saved: back to Country
  fe.Add(CursorAt(16, 14));
  fe.Add(key::Up);
  fe.Add(key::Enter);  // Locator again
  fe.Add(SavePromptShown());
  fe.Add(key::Enter);  // saved, blank fields and all
  fe.Type("k");
  fe.Add(key::Esc);  // only a prefix typed: no prompt
  ASSERT_EQ(Run(fe, AddPrefixData), 0);
  // The literal of CQ-ZONE came in when the field was passed through.
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG + RecordImage("K", "", "  -  "));
  EXPECT_EQ(Find("K"), std::vector<int32_t>({5}));
}

TEST_F(RecordEditorFlow, AddEscWithTypedFieldsAsksAndSaves) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("oh");
  fe.Add(key::Enter);
  fe.Type("finland");
  fe.Add(key::Esc);
  fe.Add(SavePromptShown());
  fe.Add(key::Char('y'));
  ASSERT_EQ(Run(fe, AddPrefixData), 0);
  EXPECT_EQ(Record(5), RecordImage("OH", "FINLAND"));
  EXPECT_EQ(Find("OH2ABC"), std::vector<int32_t>({5}));
}

TEST_F(RecordEditorFlow, AddF2PreviewShowsWhatTheFileHoldsForThePrefix) {
  StandardFiles();
  const std::string header = platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU");
  platform::HeadlessFrontEnd fe;
  fe.Type("zz");
  fe.Add(key::F2);
  fe.Add([&] {
    EXPECT_EQ(platform::TextAt(3, 40, 38), header);
    EXPECT_EQ(platform::AttrAt(3, 40), 0x4F);
    EXPECT_EQ(platform::TextAt(3, 38, 1), "\xDA");
    EXPECT_EQ(platform::TextAt(4, 39, 40), " ZZ     ***** UNKNOWN ******" + std::string(12, ' '));
    EXPECT_EQ(platform::AttrAt(4, 39), 0x70);
    EXPECT_EQ(platform::AttrAt(4, 78), 0x70);
  });
  fe.Add(key::Char(' '));
  fe.Add([] {
    // Blank again except for the typed prefix, still in Prefix.
    EXPECT_EQ(platform::TextAt(15, 14, 5), "ZZ   ");
    EXPECT_EQ(platform::TextAt(16, 14, 20), std::string(20, ' '));
    // The preview window is gone.
    EXPECT_EQ(platform::TextAt(4, 39, 40), std::string(40, ' '));
    EXPECT_EQ(platform::AttrAt(4, 39), 0x17);
  });
  fe.Add(CursorAt(15, 16));
  fe.Add(key::CtrlY);
  fe.Type("dl");
  fe.Add(key::F2);
  fe.Add([] { EXPECT_EQ(platform::TextAt(4, 39, 40), " DL     Fed. Rep. of Germany EU-14  28  "); });
  fe.Add(key::Esc);
  fe.Add([] { EXPECT_EQ(platform::TextAt(16, 14, 20), std::string(20, ' ')); });
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, AddPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);
}

TEST_F(RecordEditorFlow, AddF2WithSeveralMatchesShowsThePickerAndDiscardsTheChoice) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("pa");
  fe.Add(key::F2);
  fe.Add([] { EXPECT_EQ(platform::TextAt(5, 40, 3), "PA0"); });
  fe.Add(key::Down);
  fe.Add(key::Enter);
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(15, 14, 5), "PA   ");
    EXPECT_EQ(platform::TextAt(16, 14, 20), std::string(20, ' '));
    EXPECT_EQ(platform::TextAt(21, 14, 6), std::string(6, ' '));
  });
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, AddPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);
}

// A search file without its bucket heads is built from the prefix file
// before Add writes to it, so every record is found afterwards.
TEST_F(RecordEditorFlow, AddBuildsAMissingOrShortSearchFileFirst) {
  for (int variant = 0; variant < 3; ++variant) {
    StandardFiles();
    if (variant == 0) std::filesystem::remove("meridan.pri");
    if (variant == 1) WriteFile("meridan.pri", "");
    if (variant == 2) WriteFile("meridan.pri", ReadFile("meridan.pri").substr(0, 300 * 14));
    platform::HeadlessFrontEnd fe;
    fe.Type("9a");
    for (int i = 0; i < 7; ++i) fe.Add(key::Enter);
    fe.Add(key::Char('y'));
    fe.Add(key::Esc);
    ASSERT_EQ(Run(fe, AddPrefixData), 0) << variant;
    EXPECT_EQ(Find("9A"), std::vector<int32_t>({5})) << variant;
    EXPECT_EQ(Find("DL"), std::vector<int32_t>({1})) << variant;
    EXPECT_EQ(Find("PA"), std::vector<int32_t>({2, 3})) << variant;
    EXPECT_EQ(Find("G"), std::vector<int32_t>({4})) << variant;
    EXPECT_EQ(std::filesystem::file_size("meridan.pri"), (677u + 5u) * 14u) << variant;
  }
}

// ---------------------------------------------------------- All prefix data

class BrowsedRecord : public RecordEditorFlow {
 protected:
  static void Edit() {
    OpenPrefixFile();
    CountPrefixRecords();
    Editor().CurrentRecord = 2;
    Editor().CurrentField = 2;
    toolkit::HelpLine(25, " ^ESC^-Quit editing prefix (prompted for saving if changed)", 0x70, 0x74);
    EditBrowsedRecord();
    ClosePrefixFile();
  }
};

TEST_F(BrowsedRecord, EnterF1AndF2MoveOnAndEscReturns) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(15, 14, 5), "PA   ");
    EXPECT_EQ(platform::TextAt(16, 14, 20), "NETHERLANDS         ");
    EXPECT_EQ(platform::TextAt(15, 4, 10), "Prefix  : ");
  });
  fe.Add(CursorAt(16, 14));
  fe.Add(HelpIs(" ^ESC^-Quit editing prefix (prompted for saving if changed)"));
  fe.Add(key::Enter);
  fe.Add(CursorAt(17, 14));
  fe.Add(key::F1);
  fe.Add(CursorAt(18, 14));
  fe.Add(key::F2);
  fe.Add(CursorAt(19, 14));
  fe.Add(key::PgDn);
  fe.Add(key::Enter);
  fe.Add(key::Enter);
  fe.Add(CursorAt(16, 14));  // from Locator round to Country
  fe.Add(key::Up);
  fe.Add(CursorAt(21, 14));
  fe.Add(HelpIs(" ^ESC^-Quit editing prefix (prompted for saving if changed)"));
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, Edit), 0);
  EXPECT_EQ(toolkit::WindowCount(), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);
  EXPECT_EQ(BufferImage(), kPA);
}

TEST_F(BrowsedRecord, EscWithAChangeAsksAndTheBufferHoldsWhatTheFileHolds) {
  for (bool save : {true, false}) {
    StandardFiles();
    platform::HeadlessFrontEnd fe;
    fe.Add(key::CtrlY);
    fe.Type("holland");
    fe.Add(key::Enter);
    fe.Type("as25");
    fe.Add(key::Esc);
    fe.Add(SavePromptShown());
    fe.Add(key::Char(save ? 'y' : 'n'));
    ASSERT_EQ(Run(fe, Edit), 0);
    const std::string changed = RecordImage("PA", "HOLLAND", "AS-25", "27", "", "", "JO22");
    EXPECT_EQ(Record(2), save ? changed : kPA);
    EXPECT_EQ(BufferImage(), save ? changed : kPA);
    EXPECT_EQ(ReadFile("meridan.prf").size(), 4u * 46u);
    EXPECT_EQ(toolkit::WindowCount(), 0);
  }
}

}  // namespace

namespace {

// The whole way through the browser: ENTER opens the form on the
// highlighted record, ESC returns to the list, which shows the record as
// the file now holds it.
TEST_F(BrowsedRecord, TheBrowserShowsTheNewValuesAfterSaving) {
  for (bool save : {true, false}) {
    StandardFiles();
    platform::HeadlessFrontEnd fe;
    fe.Add(key::Down);
    fe.Add(key::Enter);
    fe.Add([] { EXPECT_EQ(platform::TextAt(16, 14, 11), "NETHERLANDS"); });
    fe.Add(key::CtrlY);
    fe.Type("holland");
    fe.Add(key::Esc);
    fe.Add(SavePromptShown());
    fe.Add(key::Char(save ? 'y' : 'n'));
    fe.Add([save] {
      // The form is gone; the list line of record 2 (the cursor line).
      EXPECT_EQ(platform::TextAt(5, 11, 27), save ? "PA     HOLLAND             " : "PA     NETHERLANDS         ");
      EXPECT_EQ(platform::AttrAt(5, 11), 0x70);
      EXPECT_EQ(platform::TextAt(15, 4, 10), std::string(10, ' '));
    });
    fe.Add(key::Esc);
    ASSERT_EQ(platform::RunHeadless(
                  [] {
                    PrefixBrowser(BrowseMode::AllPrefixData);
                    return 0;
                  },
                  fe),
              0);
    EXPECT_EQ(fe.Remaining(), 0u);
    EXPECT_EQ(Record(2), save ? RecordImage("PA", "HOLLAND", "EU-14", "27", "", "", "JO22") : kPA);
    EXPECT_EQ(toolkit::WindowCount(), 0);
  }
}

}  // namespace

namespace {

// The main menu's dispatcher reaches the editor for actions 1, 2 and 3.
TEST_F(RecordEditorFlow, RunActionOpensTheEditorInEachMode) {
  StandardFiles();
  struct Case {
    int16_t action;
    const char* title;
    int col;
  } cases[] = {{1, " Edit prefix data ", 32}, {2, " Add prefix data ", 33}, {3, " All Prefix data ", 33}};
  for (const Case& c : cases) {
    platform::HeadlessFrontEnd fe;
    if (c.action == 3) fe.Add(key::Enter);  // the list's ENTER opens the form
    fe.Add([&c] {
      EXPECT_EQ(platform::TextAt(2, c.col, int(std::string(c.title).size())), c.title);
      EXPECT_EQ(platform::TextAt(15, 4, 10), "Prefix  : ");
    });
    fe.Add(key::Esc);
    if (c.action == 3) fe.Add(key::Esc);  // and the list's ESC leaves
    ASSERT_EQ(platform::RunHeadless(
                  [&c] {
                    RunAction(c.action);
                    return 0;
                  },
                  fe),
              0)
        << c.action;
    EXPECT_EQ(fe.Remaining(), 0u) << c.action;
    EXPECT_EQ(toolkit::WindowCount(), 0) << c.action;
  }
}

}  // namespace

#include "tests/support/picture.h"

namespace {

// Whole screens where the layout as a whole matters: the form with a record
// loaded, the save prompt over it, the F2 preview of Add.
using testsupport::ExpectPicture;

TEST_F(RecordEditorFlow, WholeScreens) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("dl");
  fe.Add(key::Enter);
  fe.Add([] { ExpectPicture("edit_record_loaded"); });
  fe.Add(key::CtrlY);
  fe.Type("germany");
  fe.Add(key::Esc);
  fe.Add([] { ExpectPicture("edit_save_prompt"); });
  fe.Add(key::Char('n'));
  ASSERT_EQ(Run(fe, EditPrefixData), 0);

  platform::HeadlessFrontEnd add;
  add.Type("zz");
  add.Add(key::F2);
  add.Add([] { ExpectPicture("add_preview_unknown"); });
  add.Add(key::Esc);
  add.Add(key::Esc);
  ASSERT_EQ(Run(add, AddPrefixData), 0);
}

}  // namespace

namespace {

// Add keeps going after a save: the next record is appended behind the
// first, and the reopened search file finds what was just added.
TEST_F(RecordEditorFlow, AddTwiceInOneRunAndThePreviewFindsTheNewRecord) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Type("9a");
  fe.Add(key::Enter);
  fe.Type("croatia");
  for (int i = 0; i < 6; ++i) fe.Add(key::Enter);
  fe.Add(key::Char('y'));
  fe.Type("9a");
  fe.Add(key::F2);
  fe.Add([] {
    EXPECT_EQ(platform::TextAt(4, 39, 40), " 9A     CROATIA" + std::string(13, ' ') + "   -  " + std::string(6, ' '));
  });
  fe.Add(key::Esc);
  fe.Add(key::CtrlY);
  fe.Type("oh");
  fe.Add(key::Enter);
  fe.Type("finland");
  for (int i = 0; i < 6; ++i) fe.Add(key::Enter);
  fe.Add(key::Enter);
  fe.Add(key::Esc);
  ASSERT_EQ(Run(fe, AddPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"),
            kDL + kPA + kPA0 + kG + RecordImage("9A", "CROATIA", "  -  ") + RecordImage("OH", "FINLAND", "  -  "));
  EXPECT_EQ(Find("9A"), std::vector<int32_t>({5}));
  EXPECT_EQ(Find("OH"), std::vector<int32_t>({6}));
}

// A refused save in Add keeps the change: ESC asks again, and a second
// refusal leaves the file as it was. F1 after a change asks too.
TEST_F(RecordEditorFlow, AddRefusedSaveKeepsAskingAndF1Asks) {
  StandardFiles();
  platform::HeadlessFrontEnd fe;
  fe.Add(key::Up);  // in Prefix: nothing moves
  fe.Add(key::PgDn);
  fe.Add(CursorAt(15, 14));
  fe.Type("oh");
  fe.Add(key::Enter);
  fe.Type("finland");
  for (int i = 0; i < 6; ++i) fe.Add(key::Enter);
  fe.Add(SavePromptShown());
  fe.Add(key::Char('n'));
  fe.Add(CursorAt(16, 14));
  fe.Add(key::Esc);
  fe.Add(SavePromptShown());
  fe.Add(key::Char('n'));
  ASSERT_EQ(Run(fe, AddPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG);

  platform::HeadlessFrontEnd f1;
  f1.Type("oh");
  f1.Add(key::Enter);
  f1.Type("finland");
  f1.Add(key::F1);
  f1.Add(SavePromptShown());
  f1.Add(key::Char('Y'));
  f1.Add([] { EXPECT_EQ(platform::TextAt(15, 14, 5), "     "); });
  f1.Add(HelpIs(kAddPrefixHelp));
  f1.Add(key::Esc);
  ASSERT_EQ(Run(f1, AddPrefixData), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kDL + kPA + kPA0 + kG + RecordImage("OH", "FINLAND"));
}

// Once the form has been cleared, or a new editor run begins, the cursor
// starts at the front of Prefix, wherever it last stood: typing "pa" gives
// "PA". After an exit key on the same text the cursor goes on where it was.
TEST_F(RecordEditorFlow, TypingAfterAClearedFormStartsAtTheFrontOfPrefix) {
  using Steps = std::vector<platform::ScriptStep>;
  auto typed = [](const std::string& text) {
    Steps s;
    for (char c : text) s.push_back(key::Char(uint8_t(c)));
    return s;
  };
  auto join = [](std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* name;
    void (*action)();
    Steps before;       // leads to the state under test
    void (*earlier)();  // a whole earlier run, or none
    Steps earlierSteps;
    std::string type;   // typed then
    std::string field;  // Prefix as shown afterwards
    int column;         // and the cursor
  };
  const Case cases[] = {
      {"Edit F1 in Prefix", EditPrefixData, join({typed("pa3xy"), {key::F1}}), nullptr, {}, "pa", "PA   ", 16},
      {"Edit F1 in the picker",
       EditPrefixData,
       join({typed("pa"), {key::Right, key::Right, key::Enter, key::F1}}),
       nullptr,
       {},
       "pa",
       "PA   ",
       16},
      {"Edit F1 in Country",
       EditPrefixData,
       join({typed("dl"), {key::Enter, key::F1}}),
       nullptr,
       {},
       "pa",
       "PA   ",
       16},
      {"Add F1 in Prefix", AddPrefixData, join({typed("pa3xy"), {key::F1}}), nullptr, {}, "pa", "PA   ", 16},
      {"Add after a save",
       AddPrefixData,
       join({typed("oh"), Steps(7, key::Enter), {key::Char('y')}}),
       nullptr,
       {},
       "pa",
       "PA   ",
       16},
      {"a new Edit run", EditPrefixData, {}, EditPrefixData, join({typed("pa3xy"), {key::Esc}}), "pa", "PA   ", 16},
      {"a new Add run", AddPrefixData, {}, AddPrefixData, join({typed("pa3xy"), {key::Esc}}), "pa", "PA   ", 16},
      {"an Add run after an Edit run",
       AddPrefixData,
       {},
       EditPrefixData,
       join({typed("pa3xy"), {key::Esc}}),
       "pa",
       "PA   ",
       16},
      // The same text after an exit key: editing goes on where it was.
      {"Edit F2 in Prefix", EditPrefixData, join({typed("pa"), {key::F2}}), nullptr, {}, "3", "PA3  ", 17},
      {"Add F2 preview",
       AddPrefixData,
       join({typed("pa3"), {key::F2, key::Char(' ')}}),
       nullptr,
       {},
       "x",
       "PA3X ",
       18},
      {"Edit unknown prefix", EditPrefixData, join({typed("zz"), {key::Enter}}), nullptr, {}, "x", "ZZX  ", 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandardFiles();
    toolkit::ResetLineEditor();
    if (c.earlier) {
      platform::HeadlessFrontEnd first(c.earlierSteps);
      ASSERT_EQ(Run(first, c.earlier), 0);
    }
    platform::HeadlessFrontEnd fe(c.before);
    fe.Type(c.type);
    const std::string field = c.field;
    const int column = c.column;
    fe.Add([field] { EXPECT_EQ(platform::TextAt(15, 14, 5), field); });
    fe.Add(CursorAt(15, column));
    fe.Add(key::Esc);
    fe.Add(key::Char('n'));  // a save prompt, if the run asks
    platform::RunHeadless(
        [&] {
          c.action();
          return 0;
        },
        fe);
    EXPECT_EQ(toolkit::WindowCount(), 0);
    dos::CloseAll();
  }
}

// A stopped Add on a full disk: the record is written before its search
// entry, so the search file may lack the new entry but never points at a
// record the prefix file does not hold; the next Add gets that number and
// Edit finds every record it is pointed at.
TEST_F(RecordEditorFlow, AStoppedAddLeavesNoEntryForAMissingRecord) {
  const dos::Op kinds[] = {dos::Op::Write, dos::Op::Flush, dos::Op::Commit, dos::Op::Close};
  for (dos::Op what : kinds) {
    SCOPED_TRACE(int(what));
    StandardFiles();
    platform::ResetMachine();
    toolkit::InitToolkit();
    common::ArmReportHandler();
    platform::HeadlessFrontEnd fe;
    fe.Type("oh");
    for (int i = 0; i < 7; ++i) fe.Add(key::Enter);
    fe.Add([what] { dos::InjectFault(what, ENOSPC, 0, 0, "meridan.prf"); });  // for ever
    fe.Add(key::Char('y'));
    fe.Add([] { EXPECT_NE(platform::RowBytes(12).find("Error 61"), std::string::npos); });
    fe.Add(key::Char('s'));
    platform::RunHeadless(
        [] {
          AddPrefixData();
          return 0;
        },
        fe);
    EXPECT_EQ(fe.Remaining(), 0u);
    dos::CloseAll();
    dos::ClearFaults();
    platform::DisarmErrorHandler();
    const std::string prf = ReadFile("meridan.prf");
    const std::string pri = ReadFile("meridan.pri");
    const int32_t records = int32_t(prf.size() / 46);
    // Every entry of the search file names a record whose prefix it holds.
    for (size_t at = 0; at + 14 <= pri.size(); at += 14) {
      if (pri[at] != 'J') continue;
      int32_t record = 0;
      for (int i = 0; i < 4; ++i) record |= int32_t(uint8_t(pri[at + 10 + size_t(i)])) << (8 * i);
      ASSERT_GE(record, 1);
      ASSERT_LE(record, records) << "entry " << pri.substr(at + 1, 5);
      EXPECT_EQ(prf.substr(size_t(record - 1) * 46, 5), pri.substr(at + 1, 5));
    }
    EXPECT_EQ(prf.substr(0, 4 * 46), kDL + kPA + kPA0 + kG);
  }
}

}  // namespace

namespace {

// Random keys in each mode, with and without a search file: whatever the
// user does, the run closes its windows and files, the prefix of an
// existing record never changes, the file keeps whole records, and every
// record is found through the search file afterwards.
TEST_F(RecordEditorFlow, RandomKeysKeepTheFilesSound) {
  const uint16_t keys[] = {key::Enter,     key::Enter,     key::Esc,       key::F1,        key::F2,
                           key::Up,        key::Down,      key::PgUp,      key::PgDn,      key::CtrlY,
                           key::CtrlR,     key::Left,      key::Right,     key::Home,      key::End,
                           key::Del,       key::Backspace, key::Char('y'), key::Char('n'), key::Char('p'),
                           key::Char('a'), key::Char('k'), key::Char('1'), key::Char('-'), key::Char('.')};
  const std::vector<std::string> start = {kDL, kPA, kPA0, kG};
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  int appended = 0, overwritten = 0;
  for (int round = 0; round < 300; ++round) {
    toolkit::ResetLineEditor();
    Files(start, round % 3 != 0);
    if (round % 3 == 0) std::filesystem::remove("meridan.pri");
    const int16_t action = int16_t(1 + next() % 3);
    platform::HeadlessFrontEnd fe;
    if (action == 3) fe.Add(key::Enter);
    for (int k = 0; k < 80; ++k) fe.Add(keys[next() % (sizeof keys / sizeof keys[0])]);
    for (int k = 0; k < 12; ++k) {
      fe.Add(key::Esc);
      fe.Add(key::Char('n'));
    }
    ASSERT_EQ(platform::RunHeadless(
                  [action] {
                    RunAction(action);
                    return 0;
                  },
                  fe),
              0)
        << round;
    ASSERT_EQ(toolkit::WindowCount(), 0) << round;
    ASSERT_FALSE(dos::IsOpen(kPrefixFileNumber)) << round;
    ASSERT_FALSE(dos::IsOpen(kSearchFileNumber)) << round;
    const std::string now = ReadFile("meridan.prf");
    ASSERT_EQ(now.size() % 46, 0u) << round;
    ASSERT_GE(now.size(), 4u * 46u) << round;
    for (size_t r = 0; r < start.size(); ++r)
      ASSERT_EQ(now.substr(r * 46, 5), start[r].substr(0, 5)) << round << " record " << r + 1;
    if (now.size() > 4u * 46u) ++appended;
    else if (now != kDL + kPA + kPA0 + kG) ++overwritten;
    // Edit and the list leave a missing index as they found it.
    if (!std::filesystem::exists("meridan.pri") || std::filesystem::file_size("meridan.pri") < 677u * 14u) continue;
    const int32_t records = int32_t(now.size() / 46);
    for (int32_t r = 1; r <= records; ++r) {
      const std::vector<int32_t> found = Find(now.substr(size_t(r - 1) * 46, 5));
      EXPECT_NE(std::find(found.begin(), found.end(), r), found.end()) << round << " record " << r;
    }
  }
  // The keys reached both kinds of writing.
  EXPECT_GT(appended, 0);
  EXPECT_GT(overwritten, 0);
}

}  // namespace
