// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "prefixdb/locator.h"
#include "prefixedit/actions.h"
#include "prefixedit/distance_pass.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/pass_cache.h"
#include "tests/prefixedit/batch_fixture.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

using namespace batch_test;
using platform::key::Char;
using prefixedit::PassMode;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class DistancePass : public Batch {
 protected:
  int Run(PassMode mode, platform::HeadlessFrontEnd& fe) {
    return platform::RunHeadless(
        [&] {
          prefixedit::DistanceAnglePass(mode);
          return 0;
        },
        fe);
  }
};

TEST_F(DistancePass, EmptyFileReturnsAtOnce) {
  for (PassMode mode : {PassMode::Calculate, PassMode::Clear}) {
    WriteFile("meridan.prf", "");
    const std::string before = platform::ScreenText();
    platform::HeadlessFrontEnd fe;  // no keys: any wait would end the run with -1
    EXPECT_EQ(Run(mode, fe), 0);
    EXPECT_EQ(toolkit::WindowCount(), 0);
    EXPECT_EQ(platform::ScreenText(), before);
    EXPECT_EQ(ReadFile("meridan.prf"), "");
    EXPECT_FALSE(dos::IsOpen(1));
  }
}

// The fields as the pass forms them: the number after a blank, cut to the
// field's width; blanks for any locator the geometry refuses.
TEST_F(DistancePass, CalculateFillsEveryRecordAndKeepsOtherFields) {
  common::Common().Station[common::kOwnLocatorField - 1] = "JO22  ";
  const std::vector<std::string> before = {
      Rec("PA", "Netherlands", "EU-14", "27", "999", "99999", "JO22"),  // itself: 0 and 0
      Rec("ON", "Belgium", "EU-14", "27", "", "", "JO32"),
      Rec("W", "United States", "NA-05", "8", "1", "1", "FN31"),
      Rec("VK", "Australia", "OC-30", "59", "", "", "QF56"),
      Rec("LA", "Norway", "EU-14", "18", "", "", "JO24LT"),  // just west of north
      Rec("X", "lower case", "EU-14", "27", "12", "34", "jo32"),
      Rec("Y", "no locator", "EU-14", "27", "12", "34", ""),
      Rec("Z", "bad square", "EU-14", "27", "12", "34", "JOAB"),
      Rec("Q", "too short", "EU-14", "27", "12", "34", "JO3"),
  };
  WriteFile("meridan.prf", Join(before));
  platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
  EXPECT_EQ(Run(PassMode::Calculate, fe), 0);
  const auto after = ReadRecords();
  ASSERT_EQ(after.size(), before.size());
  const struct {
    const char* azimuth;
    const char* distance;
  } want[] = {
      {"  0", "    0"}, {" 89", "  136"}, {"291", " 5759"}, {" 66", "16582"}, {"360", "  257"},
      {"   ", "     "}, {"   ", "     "}, {"   ", "     "}, {"   ", "     "},
  };
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].substr(32, 3), want[i].azimuth) << i;
    EXPECT_EQ(after[i].substr(35, 5), want[i].distance) << i;
    EXPECT_EQ(after[i].substr(0, 32), before[i].substr(0, 32)) << i;
    EXPECT_EQ(after[i].substr(40), before[i].substr(40)) << i;
  }
}

TEST_F(DistancePass, AntipodeFillsTheDistanceField) {
  common::Common().Station[common::kOwnLocatorField - 1] = "JJ";
  WriteFile("meridan.prf", Rec("AI", "Antipode", "SA-01", "1", "", "", "AI"));
  platform::HeadlessFrontEnd fe({Char('Y'), Char(' ')});
  Run(PassMode::Calculate, fe);
  EXPECT_EQ(ReadRecords()[0].substr(32, 8), "  020004");
}

// An own locator the geometry refuses blanks both fields of every record.
TEST_F(DistancePass, InvalidOwnLocatorBlanksEverything) {
  for (const char* own : {"", "jo22", "JO2", "JO22XZ"}) {
    common::Common().Station[common::kOwnLocatorField - 1] = own;
    WriteFile("meridan.prf", Join({Rec("PA", "N", "EU-14", "27", "45", "136", "JO22"),
                                   Rec("ON", "B", "EU-14", "27", "90", "99", "JO32")}));
    platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
    Run(PassMode::Calculate, fe);
    for (const std::string& r : ReadRecords()) EXPECT_EQ(r.substr(32, 8), "        ") << own;
  }
}

TEST_F(DistancePass, DeleteModeBlanksAllWhateverTheLocators) {
  common::Common().Station[common::kOwnLocatorField - 1] = "JO22";
  const std::vector<std::string> before = {Rec("PA", "N", "EU-14", "27", "45", "136", "JO22"),
                                           Rec("ON", "B", "EU-14", "27", "90", "99", "JO32"),
                                           Rec("X", "x", "EU-14", "27", "1", "2", "")};
  WriteFile("meridan.prf", Join(before));
  platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
  Run(PassMode::Clear, fe);
  const auto after = ReadRecords();
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(after[i].substr(32, 8), "        ");
    EXPECT_EQ(after[i].substr(0, 32) + after[i].substr(40), before[i].substr(0, 32) + before[i].substr(40));
  }
}

// Only y or Y goes on; everything else leaves the file as it was and the
// screen as it was before the command.
TEST_F(DistancePass, AnyOtherAnswerChangesNothing) {
  const std::string bytes = Join({Rec("PA", "N", "EU-14", "27", "45", "136", "JO22")});
  for (uint16_t answer :
       {Char('n'), Char('N'), platform::key::Enter, platform::key::Esc, platform::key::F1, Char('x')}) {
    for (PassMode mode : {PassMode::Calculate, PassMode::Clear}) {
      WriteFile("meridan.prf", bytes);
      std::vector<std::string> screen;
      for (int row = 1; row <= 24; ++row) screen.push_back(platform::RowBytes(row));
      platform::HeadlessFrontEnd fe({answer});
      EXPECT_EQ(Run(mode, fe), 0);
      EXPECT_EQ(ReadFile("meridan.prf"), bytes);
      EXPECT_EQ(toolkit::WindowCount(), 0);
      EXPECT_FALSE(dos::IsOpen(1));
      EXPECT_EQ(platform::TextAt(25, 1, 20), " ESC-Previous Menu  ");
      for (int row = 1; row <= 24; ++row) EXPECT_EQ(platform::RowBytes(row), screen[size_t(row - 1)]);
    }
  }
}

// The windows, texts and colours of both modes, at the confirmation and at
// the end of the run.
TEST_F(DistancePass, WindowsAndTexts) {
  struct Mode {
    PassMode mode;
    const char* title;
    const char* question;
    const char* progressTitle;
    const char* line;
  } modes[] = {
      {PassMode::Calculate, " Calculate distance and angle in prefixfile ", "Calc. will take a while, Cont.? (y/N)",
       " Calc. Dist./Angle ", "Busy with calculating :      %"},
      {PassMode::Clear, " Delete distance and anglefields in prefixfile ", "Deleting'll take a while Cont.? (y/N)",
       " Delete Dist./Angle ", "Busy with delet.fields:      %"},
  };
  for (const Mode& m : modes) {
    WriteFile("meridan.prf", Join({Rec("PA", "N"), Rec("ON", "B")}));
    const std::string title = m.title, question = m.question, pt = m.progressTitle;
    platform::HeadlessFrontEnd fe;
    fe.Add(std::function<void()>([&] {
      EXPECT_EQ(platform::TextAt(2, 41 - int(title.size()) / 2, int(title.size())), title);
      EXPECT_EQ(platform::AttrAt(2, 41 - int(title.size()) / 2), 0x1F);
      EXPECT_EQ(platform::TextAt(21, 22, int(question.size())), question);
      EXPECT_EQ(platform::AttrAt(21, 22), 0x4F);
      EXPECT_EQ(platform::TextAt(25, 2, 5), "Y, y ");
      EXPECT_EQ(platform::AttrAt(25, 2), 0x74);
      EXPECT_EQ(platform::AttrAt(25, 6), 0x70);
    }));
    fe.Add(Char('y'));
    fe.Add(std::function<void()>([&] {
      EXPECT_EQ(platform::TextAt(19, 25, 30), std::string(m.line).substr(0, 24) + " 100 %");
      EXPECT_EQ(platform::AttrAt(19, 25), 0x4F);
      EXPECT_EQ(platform::AttrAt(19, 52), 0x47);
      EXPECT_NE(platform::RowBytes(17).find(pt), std::string::npos);
      EXPECT_NE(platform::RowBytes(21).find(" Press any key... "), std::string::npos);
      EXPECT_EQ(platform::RowBytes(25), std::string(80, ' '));
      EXPECT_EQ(toolkit::WindowCount(), 2);
      EXPECT_FALSE(dos::IsOpen(1));
    }));
    fe.Add(Char(' '));
    EXPECT_EQ(Run(m.mode, fe), 0);
    EXPECT_EQ(toolkit::WindowCount(), 0);
    EXPECT_EQ(platform::TextAt(25, 1, 20), " ESC-Previous Menu  ");
  }
}

// The record as the pass must leave it, worked out record by record from
// the geometry: the number after a blank, the last 3 (5) characters of it
// after blanks; blanks for a locator the geometry refuses.
std::string Transcribed(const std::string& own, std::string rec) {
  int16_t distance = 0, azimuth = 0, error = 0;
  prefixdb::LocatorDistanceAzimuth(own, rec.substr(40, 6), distance, azimuth, error);
  auto field = [](int v, size_t w) {
    const std::string t = std::string(w, ' ') + " " + std::to_string(v);
    return t.substr(t.size() - w);
  };
  rec.replace(32, 8, error != 0 ? std::string(8, ' ') : field(azimuth, 3) + field(distance, 5));
  return rec;
}

// Locators that share a slot of the pass's cache, taking turns, and many
// more distinct locators than the cache holds, twice over: every record
// gets the values of its own locator, never those of the locator that held
// its slot before. Record counts around the pass's runs of records.
TEST_F(DistancePass, LocatorsSharingACacheSlotGetTheirOwnValues) {
  const std::string own = "JO22MM";
  common::Common().Station[common::kOwnLocatorField - 1] = own;
  // Two pairs of valid locators in one slot, and an invalid one that
  // shares the slot of a valid one.
  std::mt19937 rng(8);
  auto locator = [&] {
    return std::string{char('A' + rng() % 18), char('A' + rng() % 18), char('0' + rng() % 10),
                       char('0' + rng() % 10), char('A' + rng() % 24), char('A' + rng() % 24)};
  };
  std::vector<std::string> bySlot(size_t(1) << prefixedit::kPassCacheBits);
  std::vector<std::string> sharing;
  while (sharing.size() < 4) {
    const std::string l = locator();
    std::string& other = bySlot[prefixedit::PassCacheSlot(l.data())];
    if (!other.empty() && other != l) {
      sharing.push_back(other);
      sharing.push_back(l);
      other.clear();
    } else {
      other = l;
    }
  }
  std::string invalid, itsValid;
  while (invalid.empty()) {
    std::string l = locator();
    l[4] = char('a' + rng() % 24);  // lower case: refused
    const std::string& other = bySlot[prefixedit::PassCacheSlot(l.data())];
    if (!other.empty()) invalid = l, itsValid = other;
  }
  std::vector<std::string> locators;
  for (int round = 0; round < 3; ++round)
    for (const std::string& l : sharing) locators.push_back(l);
  for (int i = 0; i < 5; ++i) {
    locators.push_back(invalid);
    locators.push_back(itsValid);
  }
  std::vector<std::string> many;
  for (int i = 0; i < 6000; ++i) many.push_back(locator());
  for (int round = 0; round < 2; ++round) locators.insert(locators.end(), many.begin(), many.end());
  for (const char* l : {"JO22", "JO22  ", "JO", "", "jo22mm", "JO22MM", "JO22MN", "RR99XX", "AA00AA"})
    locators.push_back(l);

  for (size_t count : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(17), locators.size()}) {
    SCOPED_TRACE(count);
    std::vector<std::string> before, want;
    for (size_t i = 0; i < count; ++i) {
      before.push_back(Rec("P" + std::to_string(i % 100), "C", "EU-14", "27", "12", "345",
                           locators[(i + (count < 20 ? 12 : 0)) % locators.size()]));
      want.push_back(Transcribed(own, before.back()));
    }
    WriteFile("meridan.prf", Join(before));
    platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
    EXPECT_EQ(Run(PassMode::Calculate, fe), 0);
    const auto after = ReadRecords();
    ASSERT_EQ(after.size(), want.size());
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], want[i]) << i;
  }
}

// A partial last record that counts as a record is read as its bytes and
// blanks and written whole; one that does not count stays as it is.
TEST_F(DistancePass, PartialLastRecord) {
  common::Common().Station[common::kOwnLocatorField - 1] = "JO22";
  const std::vector<std::string> whole = Mixed(9);
  const std::string full = Rec("PA", "Netherlands", "EU-14", "27", "1", "2", "JO32");
  for (PassMode mode : {PassMode::Calculate, PassMode::Clear}) {
    for (size_t tail : {size_t(10), size_t(30), size_t(45)}) {
      SCOPED_TRACE(std::string(mode == PassMode::Calculate ? "calculate" : "clear") + " tail " +
                   std::to_string(tail));
      WriteFile("meridan.prf", Join(whole) + full.substr(0, tail));
      platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
      EXPECT_EQ(Run(mode, fe), 0);
      std::string want;
      for (const std::string& r : whole)
        want += mode == PassMode::Calculate ? Transcribed("JO22", r)
                                            : r.substr(0, 32) + std::string(8, ' ') + r.substr(40);
      if (tail < 23) {
        want += full.substr(0, tail);
      } else {
        std::string last = full.substr(0, tail) + std::string(46 - tail, ' ');
        want += mode == PassMode::Calculate ? Transcribed("JO22", last)
                                            : last.substr(0, 32) + std::string(8, ' ') + last.substr(40);
      }
      EXPECT_EQ(ReadFile("meridan.prf"), want);
      // The record buffer holds the last record the pass wrote.
      const size_t records = tail < 23 ? whole.size() : whole.size() + 1;
      EXPECT_EQ(prefixedit::Editor().CurrentRecord, int32_t(records));
      EXPECT_EQ(prefixedit::Editor().Record.Prefix + prefixedit::Editor().Record.Country,
                want.substr((records - 1) * 46, 25));
      EXPECT_EQ(prefixedit::Editor().Record.Azimuth + prefixedit::Editor().Record.Distance,
                want.substr((records - 1) * 46 + 32, 8));
    }
  }
}

// With 50 records the divisor is 0.5: the figure climbs 2, 4 .. 100, then
// the line is finished with " 100".
TEST_F(DistancePass, ProgressFigures) {
  WriteFile("meridan.prf", Join(Mixed(50)));
  ProgressFrontEnd fe({19});
  fe.Add(Char('y'));
  fe.Add(Char(' '));
  platform::RunHeadless(
      [&] {
        prefixedit::DistanceAnglePass(prefixedit::PassMode::Calculate);
        return 0;
      },
      fe);
  std::vector<std::string> want;
  for (int r = 1; r <= 50; ++r) want.push_back(Figure(r * 2));
  EXPECT_EQ(fe.Seen(19), want);
}

}  // namespace
