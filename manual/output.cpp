// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/output.h"

#include <cctype>
#include <string>

#include "manual/document.h"
#include "manual/texts.h"
#include "platform/dos/dos.h"
#include "platform/machine/frontend.h"
#include "platform/os/runerror.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace manual {
namespace {

constexpr int kChannel = 10;  // the output channel's file number
constexpr int kTextRow = 22, kTextCol = 5, kWindowAttr = 0x70;
const std::string kFileName = "USERSMAN.TXT";
const std::string kAnswers = "YN";  // the first letter means yes
const std::string kLineEnd = "\r\n";
const std::string kHeader1 = "  User's manual of the programme:       MERIDAN.EXE";
const std::string kHeader2 = "  " + std::string(49, '-');
const std::string kNoTexts = "No texts found.............";

struct Target {
  std::string device;    // "lpt1:" .. "lpt3:", or the file name
  std::string question;  // 27 characters, covered exactly by the progress text
  std::string progress;
  bool printer;
};

bool TargetOf(int target, Target& t) {
  if (target >= kTargetLpt1 && target <= kTargetLpt3) {
    std::string n = std::to_string(target);
    t = {"lpt" + n + ":", "Printer LPT" + n + " ready  ? (y/N)", "Busy with printing to  LPT" + n, true};
    return true;
  }
  if (target == kTargetFile) {
    t = {kFileName, "Make:  " + kFileName + " ? (y/N)", "Writing -----> " + kFileName, false};
    return true;
  }
  return false;
}

bool IsYes(const std::string& key) {
  return key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == kAnswers[0];
}

// One output line per statement: Retry after a printer error sends the
// failed line again from its start.
void WriteLines(const Target& t) {
  if (t.printer) {
    RT(dos::SetDeviceWidth(t.device, 255));  // no automatic line breaks after 80 characters
    RT(dos::Open(t.device, dos::Mode::Output, kChannel));
  } else {
    RT(dos::Open(t.device, dos::Mode::Output, kChannel));
  }
  toolkit::PrintAt(kTextRow, kTextCol, t.progress, kWindowAttr);
  // A slow printer or print command takes its time: the text says so first.
  platform::ShowPage();

  RT(dos::Write(kChannel, kHeader1 + kLineEnd));
  RT(dos::Write(kChannel, kHeader2 + kLineEnd));
  RT(dos::Write(kChannel, kLineEnd));
  std::string out;
  for (int i = 1; i <= LineCount(); ++i) {
    const std::string_view line = Line(i);
    out = "  ";
    if (IsHeading(line)) {
      out += HeadingForm(line);
    } else {
      out += line;
    }
    out += kLineEnd;
    RT(dos::Write(kChannel, out));
  }
  RT(dos::Write(kChannel, kLineEnd));
  RT(dos::Write(kChannel, kLineEnd));
  RT(dos::Close(kChannel));
}

}  // namespace

void WriteManual(int target) {
  Target t;
  if (!TargetOf(target, t)) return;

  toolkit::OpenWindow(21, 3, 3, 31, kWindowAttr, 1, 0);
  toolkit::HelpLine(toolkit::kBlankHelp);
  toolkit::PrintAt(kTextRow, kTextCol, t.question, kWindowAttr);
  std::string key = toolkit::WaitKey();
  if (IsYes(key)) {
    if (LineCount() == 0) {
      toolkit::PrintAt(kTextRow, kTextCol, kNoTexts, kWindowAttr);
      toolkit::WaitKey();
    } else {
      WriteLines(t);
    }
  }
  toolkit::CloseWindow();
  toolkit::HelpLine(toolkit::kPreviousMenuHelp);
}

}  // namespace manual
