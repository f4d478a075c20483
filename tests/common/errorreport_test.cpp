// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/errorreport.h"
#include "common/startup.h"
#include "fixture.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/headless.h"

using namespace common;
using platform::AttrAt;
using platform::TextAt;
using testing_common::ScratchDir;

namespace {

class Report : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    toolkit::InitToolkit();
    BuildErrorTable();
    // A busy screen underneath, so that the restore is visible.
    for (int row = 1; row <= 25; ++row) toolkit::PrintAt(row, 1, std::string(80, char('A' + row % 26)), 0x17);
    page_ = platform::ScreenText();
  }
  std::string page_;
};

}  // namespace

TEST(ErrorTable, HoldsTheFifteenStoredLinesWithBlankLedNumbers) {
  ResetCommon();
  BuildErrorTable();
  ASSERT_EQ(Common().ErrorTable.size(), 15u);
  EXPECT_EQ(Common().ErrorTable.front().Number, " 7");
  EXPECT_EQ(Common().ErrorTable.back().Number, " 201");
  EXPECT_EQ(ErrorReportMessage(70), "Error 70 : File acces denied !!. (S)top or (R)etry");
  EXPECT_EQ(ErrorReportMessage(201), "Error 201 : No more stack memory. (S)top or (R)etry");
}

TEST(ErrorTable, NumbersOutsideTheTableAreSystemErrors) {
  ResetCommon();
  BuildErrorTable();
  for (int n : {5, 0, 62, 200, 30000})
    EXPECT_EQ(ErrorReportMessage(n), "Error " + std::to_string(n) + " : Systemerror. (S)top or (R)etry");
}

TEST(MessageLayout, OneOrTwoLinesCentredOnColumnForty) {
  ResetCommon();
  BuildErrorTable();
  const struct {
    int error;
    size_t length;
    int height, left, width;
    const char* line2;
  } cases[] = {
      {7, 48, 3, 14, 52, ""},        {53, 70, 3, 3, 74, ""},        {68, 71, 3, 3, 75, ""},
      {27, 74, 4, 5, 70, "(R)etry"}, {57, 75, 4, 5, 71, "(R)etry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::string message = ErrorReportMessage(c.error);
    EXPECT_EQ(message.size(), c.length);
    MessageLayout m = LayOutMessage(message);
    EXPECT_EQ(m.Height, c.height);
    EXPECT_EQ(m.Left, c.left);
    EXPECT_EQ(m.Width, c.width);
    EXPECT_EQ(m.Line2, c.line2);
    if (c.height == 4) {
      EXPECT_EQ(m.Line1 + " " + m.Line2, message);
    }
  }
  EXPECT_EQ(LayOutMessage(ErrorReportMessage(27)).Line1,
            "Error 27 : Printer not switched on or has no more paper. (S)top or");
}

TEST(MessageLayout, AMessageWithoutBlanksStillFitsTheScreen) {
  MessageLayout m = LayOutMessage(std::string(90, 'x'));
  EXPECT_EQ(m.Height, 4);
  EXPECT_GE(m.Left, 2);
  EXPECT_LE(m.Left + m.Width - 1, 80);
}

TEST_F(Report, TwoLineWindowOnRowElevenWithTitleAndAddress) {
  Common().ErrorNumber = 27;
  Common().ErrorAddress = 4711;
  bool checked = false;
  platform::HeadlessFrontEnd fe;
  fe.Add(std::function<void()>([&] {
    // Frame: double line, 2Fh, rows 11..14, columns 5..74.
    EXPECT_EQ(TextAt(11, 5, 1), "\xC9");
    EXPECT_EQ(TextAt(11, 74, 1), "\xBB");
    EXPECT_EQ(TextAt(14, 5, 1), "\xC8");
    EXPECT_EQ(AttrAt(12, 40), 0x2F);
    EXPECT_EQ(TextAt(11, 5 + 35 - 7, 14), " Error report ");
    EXPECT_EQ(AttrAt(11, 33), 0x2E);
    EXPECT_EQ(TextAt(12, 7, 66), "Error 27 : Printer not switched on or has no more paper. (S)top or");
    EXPECT_EQ(TextAt(13, 7, 8), "(R)etry ");
    std::string address = " Address error: 4711 ";
    EXPECT_EQ(TextAt(14, 5 + 35 - int(address.size()) / 2, int(address.size())), address);
    // Shadow to the lower right.
    EXPECT_EQ(AttrAt(15, 7), 0x07);
    EXPECT_EQ(AttrAt(12, 75), 0x07);
    checked = true;
  }));
  fe.Add(platform::key::Char('S'));
  std::string answer;
  int code = platform::RunHeadless(
      [&] {
        ErrorReport(answer);
        return 0;
      },
      fe);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(answer, "S");
  EXPECT_EQ(platform::ScreenText(), page_);  // window and shadow gone
}

TEST_F(Report, OneLineWindowForErrorSeven) {
  Common().ErrorNumber = 7;
  Common().ErrorAddress = 12;
  platform::HeadlessFrontEnd fe;
  fe.Add(std::function<void()>([&] {
    EXPECT_EQ(TextAt(11, 14, 1), "\xC9");
    EXPECT_EQ(TextAt(11, 65, 1), "\xBB");
    EXPECT_EQ(TextAt(13, 14, 1), "\xC8");
    EXPECT_EQ(TextAt(12, 16, 48), "Error 7 : No more free memory. (S)top or (R)etry");
  }));
  fe.Add(platform::key::Char('r'));
  std::string answer;
  platform::RunHeadless(
      [&] {
        ErrorReport(answer);
        return 0;
      },
      fe);
  EXPECT_EQ(answer, "r");
}

TEST_F(Report, OnlySAndRInEitherCaseEndTheReport) {
  Common().ErrorNumber = 5;
  platform::HeadlessFrontEnd fe;
  int stillShown = 0;
  const int left = LayOutMessage(ErrorReportMessage(5)).Left;
  auto shown = [&] {
    if (TextAt(12, left + 2, 10) == "Error 5 : ") ++stillShown;
  };
  for (uint16_t k : {platform::key::Esc, platform::key::Enter, platform::key::F1, platform::key::Char('x'),
                     platform::key::Char('Q'), uint16_t(0x1F00) /* Alt+S */, platform::key::Char(' ')}) {
    fe.Add(k);
    fe.Add(std::function<void()>(shown));
  }
  fe.Add(platform::key::Char('s'));
  std::string answer;
  int code = platform::RunHeadless(
      [&] {
        ErrorReport(answer);
        return 0;
      },
      fe);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(stillShown, 7);
  EXPECT_EQ(answer, "s");
  EXPECT_EQ(platform::ScreenText(), page_);
}

namespace {

int g_attempts = 0;
bool g_continued = false;

// A statement that fails until the device comes back, then the program
// goes on from there.
void MainWithFailingOpen() {
  RT((++g_attempts, dos::Open("data.txt", dos::Mode::Input, 2)));
  g_continued = true;
  dos::Close(2);
  ExitPath();
}

class Handler : public Report {
 protected:
  void SetUp() override {
    Report::SetUp();
    g_attempts = 0;
    g_continued = false;
    WriteFile("$", ",,,1,1\r\n");
  }
  int RunWith(platform::HeadlessFrontEnd& fe) {
    return platform::RunHeadless([] { return RunOption(OptionInfo{}, &MainWithFailingOpen); }, fe);
  }
};

}  // namespace

TEST_F(Handler, RetryRepeatsTheFailedStatementAndContinues) {
  WriteFile("data.txt", "x");
  dos::InjectFault(dos::Op::Open, EIO, 0, 2, "data.txt");  // fails twice
  platform::HeadlessFrontEnd fe;
  std::string seen;
  fe.Add(std::function<void()>([&] { seen = TextAt(12, 1, 80); }));
  fe.Add(platform::key::Char('R'));
  fe.Add(platform::key::Char('r'));
  EXPECT_EQ(RunWith(fe), 0);
  EXPECT_EQ(g_attempts, 3);
  EXPECT_TRUE(g_continued);
  EXPECT_NE(seen.find("Error 57 : Error occured during read of write operations."), std::string::npos) << seen;
  EXPECT_NE(seen.find("(S)top or"), std::string::npos);
}

TEST_F(Handler, StopTakesTheExitPathWithoutAHandOverFile) {
  for (uint16_t stop : {platform::key::Char('S'), platform::key::Char('s')}) {
    SCOPED_TRACE(stop);
    WriteFile("$", ",,,1,1\r\n");
    g_attempts = 0;
    g_continued = false;
    platform::HeadlessFrontEnd fe;
    fe.Add(stop);
    EXPECT_EQ(RunWith(fe), 0);  // data.txt is missing: error 53
    EXPECT_EQ(g_attempts, 1);
    EXPECT_FALSE(g_continued);
    EXPECT_FALSE(Exists("$"));
    EXPECT_FALSE(platform::ErrorHandlerArmed());
    EXPECT_EQ(fe.Remaining(), 0u);
  }
}

TEST_F(Handler, AnErrorBeforeTheHandlerIsArmedIsNotReported) {
  ResetCommon();
  BuildErrorTable();
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(RT(dos::Open("missing.txt", dos::Mode::Input, 3)), platform::ProgramEnd);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("53"), std::string::npos);
  EXPECT_EQ(platform::ScreenText(), page_);
}
