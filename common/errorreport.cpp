// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/errorreport.h"

#include <cstdlib>
#include <string_view>

#include "common/startup.h"
#include "common/state.h"
#include "platform/os/runerror.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

#include <embed/kErrorLines.inc>

namespace common {
namespace {

constexpr std::string_view kError = "Error";
constexpr std::string_view kColon = " : ";
constexpr std::string_view kStop = ". ";
constexpr std::string_view kChoice = "(S)top or (R)etry";
constexpr std::string_view kSystemError = "Systemerror";
constexpr std::string_view kReportTitle = " Error report ";
constexpr std::string_view kAddressLabel = " Address error:";
constexpr std::string_view kAddressEnd = " ";
// The stop letter must come first: the armed handler compares the upper-cased answer with
// kAnswers[0].
constexpr std::string_view kAnswers = "SsRr";

constexpr int kCentre = 40;
constexpr int kTopRow = 11;
constexpr size_t kSplitAt = 74;  // last character a first line may end on
constexpr int kWindowAttr = 0x2F;
constexpr int kTitleAttr = 0x2E;
constexpr int kFrameDouble = 2;
constexpr int kShadowLowerRight = 2;

}  // namespace

// Clearing first lets the table be rebuilt without duplicate rows. A last line without a newline
// is still taken, since substr with npos runs to the end; a line without a comma is skipped.
void BuildErrorTable() {
  std::vector<ErrorRow>& table = Common().ErrorTable;
  table.clear();
  std::string_view lines = kErrorLines;
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    int number = std::atoi(std::string(line.substr(0, comma)).c_str());
    // Number keeps a leading blank so that it can follow "Error" directly, as in "Error 53"; atoi
    // skips that blank on lookup. Only the first comma separates, so a message may hold commas
    // itself.
    table.push_back({" " + std::to_string(number), std::string(line.substr(comma + 1))});
  }
}

// The first row with the number wins; a number not in the table is reported as "Systemerror".
std::string ErrorReportMessage(int number) {
  for (const ErrorRow& row : Common().ErrorTable)
    if (std::atoi(row.Number.c_str()) == number)
      return std::string(kError) + row.Number + std::string(kColon) + row.Message + std::string(kStop) +
             std::string(kChoice);
  return std::string(kError) + " " + std::to_string(number) + std::string(kColon) + std::string(kSystemError) +
         std::string(kStop) + std::string(kChoice);
}

MessageLayout LayOutMessage(const std::string& message) {
  MessageLayout m;
  m.Height = 3;
  m.Width = int(message.size()) + 4;
  m.Left = kCentre - m.Width / 2;
  m.Line1 = message;
  // A message of 73 characters gives width 77 and left column 40 - 38 = 2, which still fits; 74
  // characters give column 1 and are split.
  if (m.Left >= 2) return m;
  // The search starts at index 73, the 74th character. A blank found there leaves 73 characters
  // for Line1, the longest that keeps the window at column 2.
  size_t blank = message.rfind(' ', kSplitAt - 1);
  if (blank == std::string::npos) {
    // No blank to split at: cut where a blank at character 74 would have,
    // so the window stays on the screen.
    m.Line1 = message.substr(0, kSplitAt - 1);
    m.Line2 = message.substr(kSplitAt - 1);
  } else {
    m.Line1 = message.substr(0, blank);
    m.Line2 = message.substr(blank + 1);
  }
  m.Height = 4;
  m.Width = int(m.Line1.size()) + 4;
  m.Left = kCentre - m.Width / 2;
  return m;
}

void MessageBox(const std::string& message, std::string& answer) {
  MessageLayout m = LayOutMessage(message);
  toolkit::OpenWindow(kTopRow, m.Left, m.Height, m.Width, kWindowAttr, kFrameDouble, kShadowLowerRight);
  toolkit::WindowTitle(2, std::string(kReportTitle), kTitleAttr);
  toolkit::WindowPrint(1, 2, m.Line1);
  if (m.Height == 4) toolkit::WindowPrint(2, 2, m.Line2);
  toolkit::WindowTitle(
      5, std::string(kAddressLabel) + " " + std::to_string(Common().ErrorAddress) + std::string(kAddressEnd),
      kTitleAttr);
  std::string key;
  do {
    toolkit::WaitKey(key);
  } while (key.size() != 1 || key[0] == 0 || kAnswers.find(key[0]) == std::string_view::npos);
  toolkit::CloseWindow();
  answer = key;
}

void ErrorReport(std::string& answer) { MessageBox(ErrorReportMessage(Common().ErrorNumber), answer); }

void ArmReportHandler() {
  platform::ArmErrorHandler([](int number, int address) {
    // Number and address must be stored before ErrorReport, which takes both from the common
    // state.
    Common().ErrorNumber = number;
    Common().ErrorAddress = address;
    std::string answer;
    ErrorReport(answer);
    if (std::toupper(static_cast<unsigned char>(answer[0])) == kAnswers[0]) {
      // Stop: the return text is empty on this path; the exit path ends the
      // program (the handler is disarmed as the program unwinds).
      ExitPath();
    }
    return true;  // Retry: the guard runs the statement again
  });
}

}  // namespace common
