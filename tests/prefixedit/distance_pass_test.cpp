#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "prefixedit/actions.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/distance_pass.h"
#include "tests/prefixedit/batch_fixture.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

using namespace batch_test;
using platform::key::Char;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class DistancePass : public Batch {
 protected:
  int Run(int16_t mode, platform::HeadlessFrontEnd& fe) {
    return platform::RunHeadless([&] { prefixedit::DistanceAnglePass(mode); return 0; }, fe);
  }
};

TEST_F(DistancePass, EmptyFileReturnsAtOnce) {
  for (int16_t mode : {1, 2}) {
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
  prefixedit::Editor().Station[10] = "JO22  ";
  const std::vector<std::string> before = {
      Rec("PA", "Netherlands", "EU-14", "27", "999", "99999", "JO22"),   // itself: 0 and 0
      Rec("ON", "Belgium", "EU-14", "27", "", "", "JO32"),
      Rec("W", "United States", "NA-05", "8", "1", "1", "FN31"),
      Rec("VK", "Australia", "OC-30", "59", "", "", "QF56"),
      Rec("LA", "Norway", "EU-14", "18", "", "", "JO24LT"),              // just west of north
      Rec("X", "lower case", "EU-14", "27", "12", "34", "jo32"),
      Rec("Y", "no locator", "EU-14", "27", "12", "34", ""),
      Rec("Z", "bad square", "EU-14", "27", "12", "34", "JOAB"),
      Rec("Q", "too short", "EU-14", "27", "12", "34", "JO3"),
  };
  WriteFile("meridan.prf", Join(before));
  platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
  EXPECT_EQ(Run(1, fe), 0);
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
  prefixedit::Editor().Station[10] = "JJ";
  WriteFile("meridan.prf", Rec("AI", "Antipode", "SA-01", "1", "", "", "AI"));
  platform::HeadlessFrontEnd fe({Char('Y'), Char(' ')});
  Run(1, fe);
  EXPECT_EQ(ReadRecords()[0].substr(32, 8), "  020004");
}

// An own locator the geometry refuses blanks both fields of every record.
TEST_F(DistancePass, InvalidOwnLocatorBlanksEverything) {
  for (const char* own : {"", "jo22", "JO2", "JO22XZ"}) {
    prefixedit::Editor().Station[10] = own;
    WriteFile("meridan.prf", Join({Rec("PA", "N", "EU-14", "27", "45", "136", "JO22"),
                                   Rec("ON", "B", "EU-14", "27", "90", "99", "JO32")}));
    platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
    Run(1, fe);
    for (const std::string& r : ReadRecords()) EXPECT_EQ(r.substr(32, 8), "        ") << own;
  }
}

TEST_F(DistancePass, DeleteModeBlanksAllWhateverTheLocators) {
  prefixedit::Editor().Station[10] = "JO22";
  const std::vector<std::string> before = {Rec("PA", "N", "EU-14", "27", "45", "136", "JO22"),
                                           Rec("ON", "B", "EU-14", "27", "90", "99", "JO32"),
                                           Rec("X", "x", "EU-14", "27", "1", "2", "")};
  WriteFile("meridan.prf", Join(before));
  platform::HeadlessFrontEnd fe({Char('y'), Char(' ')});
  Run(2, fe);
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
  for (uint16_t answer : {Char('n'), Char('N'), platform::key::Enter, platform::key::Esc,
                          platform::key::F1, Char('x')}) {
    for (int16_t mode : {1, 2}) {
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
    int16_t mode;
    const char* title;
    const char* question;
    const char* progressTitle;
    const char* line;
  } modes[] = {
      {1, " Calculate distance and angle in prefixfile ", "Calc. will take a while, Cont.? (y/N)",
       " Calc. Dist./Angle ", "Busy with calculating :      %"},
      {2, " Delete distance and anglefields in prefixfile ", "Deleting'll take a while Cont.? (y/N)",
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

// With 50 records the divisor is 0.5: the figure climbs 2, 4 .. 100, then
// the line is finished with " 100".
TEST_F(DistancePass, ProgressFigures) {
  WriteFile("meridan.prf", Join(Mixed(50)));
  ProgressFrontEnd fe({19});
  fe.Add(Char('y'));
  fe.Add(Char(' '));
  platform::RunHeadless([&] { prefixedit::DistanceAnglePass(1); return 0; }, fe);
  std::vector<std::string> want;
  for (int r = 1; r <= 50; ++r) want.push_back(Figure(r * 2));
  EXPECT_EQ(fe.Seen(19), want);
}

}  // namespace
