// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped manual against the screens it describes: its example screens
// and the texts it quotes must be what the programs really show.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/errorreport.h"
#include "headless_run.h"
#include "manual/document.h"
#include "manual/output.h"
#include "manual_fixture.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/headless.h"
#include "platform/os/cp437.h"

namespace key = platform::key;
using platform::ScriptStep;

namespace {

// The shipped manual as one text (lines joined by a blank, so that a quote
// broken over two lines is found as well).
std::string ShippedText() {
  manual::ResetViewer();
  manual::LoadManual();
  std::string all;
  for (int i = 1; i <= manual::LineCount(); ++i) {
    std::string line(manual::Line(i));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    size_t lead = line.find_first_not_of(' ');
    all += (lead == std::string::npos ? "" : line.substr(lead)) + " ";
  }
  return all;
}

// First manual line (1..count) holding text, 0 when none does.
int LineWith(const std::string& text) {
  for (int i = 1; i <= manual::LineCount(); ++i)
    if (manual::Line(i).find(text) != std::string_view::npos) return i;
  return 0;
}

class ShippedManual : public manual_test::HeadlessTest {};

// The example in the chapter on the error report is the window the report
// really draws for error 61, cell for cell.
TEST_F(ShippedManual, ErrorReportExampleIsTheRealWindow) {
  std::vector<std::string> rows;
  int left = 0, width = 0;
  Run(
      [&] {
        toolkit::InitToolkit();
        common::BuildErrorTable();
        common::Common().ErrorNumber = 61;
        common::Common().ErrorAddress = 1234;
        common::MessageLayout m = common::LayOutMessage(common::ErrorReportMessage(61));
        left = m.Left;
        width = m.Width;
        std::string answer;
        common::ErrorReport(answer);
      },
      {std::function<void()>([&] {
         for (int row = 11; row <= 13; ++row) rows.push_back(platform::TextAt(row, left, width));
       }),
       key::Char('S')});
  ASSERT_EQ(rows.size(), 3u);

  manual::ResetViewer();
  manual::LoadManual();
  int at = LineWith("Error 61 : ");
  ASSERT_GT(at, 1) << "the manual shows no report of error 61";
  size_t col = manual::Line(at).find("Error 61 : ") - 2;  // frame and blank before the text
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(manual::Line(at - 1 + k).substr(col, size_t(width)), rows[size_t(k)]);
  }
}

// What the output window writes at row 22, quoted in the manual exactly,
// blanks included.
TEST_F(ShippedManual, OutputTextsAreQuotedExactly) {
  Prepare(manual_test::StoredText({"< 11>Preface."}));
  std::vector<std::string> shown;
  auto see = [&] { shown.push_back(platform::TextAt(22, 5, 27)); };
  auto script = [&](bool yes) {
    std::vector<ScriptStep> s = {std::function<void()>(see)};
    if (yes) {
      s.push_back(key::Char('y'));
    } else {
      s.push_back(key::Esc);
    }
    return s;
  };
  // The question of LPT1 and of the file.
  Run([] { manual::WriteManual(manual::kTargetLpt1); }, script(false));
  Run([] { manual::WriteManual(manual::kTargetFile); }, script(false));
  // The progress texts, seen while the error report of a failing job
  // waits: a port with no printer, then a full disk.
  Run([] { manual::WriteManual(manual::kTargetLpt1); }, {key::Char('y'), std::function<void()>([&] {
                                                           see();
                                                           setenv("MERIDAN_LPT1", Path("lpt1.out").c_str(), 1);
                                                         }),
                                                         key::Char('r')});
  dos::InjectFault(dos::Op::Write, ENOSPC, 0, 1);
  Run([] { manual::WriteManual(manual::kTargetFile); }, {key::Char('y'), std::function<void()>(see), key::Char('r')});
  ASSERT_EQ(shown.size(), 4u);

  std::string text = ShippedText();
  for (const std::string& s : shown) {
    SCOPED_TRACE(s);
    // Quoted in the text, or drawn in an example window.
    bool quoted = text.find("'" + s + "'") != std::string::npos;
    bool drawn = LineWith(platform::Utf8ToCp437("│ ") + s + platform::Utf8ToCp437(" │")) > 0;
    EXPECT_TRUE(quoted || drawn) << "the manual does not show this text exactly";
  }
}

}  // namespace
