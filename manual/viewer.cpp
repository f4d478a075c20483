// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/viewer.h"

#include "manual/document.h"
#include "manual/texts.h"
#include "platform/os/cp437.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace manual {
namespace {

constexpr int kFirstRow = 5, kLastRow = 23, kTextCol = 3;
constexpr int kPageLines = kLastRow - kFirstRow + 1;  // 19
namespace key = toolkit::key;
using toolkit::KeyString;

// A heading is shown highlighted and without its chapter key. Nothing
// moves the cursor past the text area, so the screen never scrolls itself.
void WriteLine(int row, int i) {
  const std::string_view line = Line(i);
  if (IsHeading(line)) toolkit::PrintAt(row, kTextCol, HeadingForm(line), kHeadingAttr);
  else toolkit::PrintAt(row, kTextCol, std::string(line), kTextAttr);
}

// The text area, rows 5-23 and columns 3-78, in the BIOS's 0-based terms.
void ScrollTextArea(int function) {
  toolkit::ScrollWindow(kFirstRow - 1, kTextCol - 1, kLastRow - 1, kTextCol + kLineWidth - 2, function, 1, kTextAttr);
}

void StepForward(int& bottom) {
  if (bottom >= LineCount()) return;
  ++bottom;
  ScrollTextArea(6);
  WriteLine(kLastRow, bottom);
}

void StepBack(int& bottom) {
  if (bottom - kPageLines < 1) return;
  --bottom;
  ScrollTextArea(7);
  WriteLine(kFirstRow, bottom - (kPageLines - 1));
}

void Scrolling(int& bottom) {
  for (;;) {
    std::string pressed = toolkit::WaitKey();
    if (pressed == KeyString(key::Esc)) return;
    if (pressed == KeyString(key::Down)) {
      StepForward(bottom);
    } else if (pressed == KeyString(key::Up)) {
      StepBack(bottom);
    } else if (pressed == KeyString(key::PgDn)) {
      for (int n = 0; n < kPageLines; ++n) StepForward(bottom);
    } else if (pressed == KeyString(key::PgUp)) {
      for (int n = 0; n < kPageLines; ++n) StepBack(bottom);
    }
  }
}

void Closed() {
  for (;;) {
    std::string pressed = toolkit::WaitKey();
    if (pressed == KeyString(key::Esc)) return;
  }
}

}  // namespace

void ShowChapter(const std::string& chapterKey) {
  static const std::string joinLeft = platform::Utf8ToCp437("├");
  static const std::string joinRight = platform::Utf8ToCp437("┤");

  toolkit::OpenWindow(2, 1, 23, 80, kTextAttr, 1, 0);
  toolkit::HelpLine(kViewerHelp);
  toolkit::DrawBox(2, 1, 3, 80, kTextAttr, 1, 0, 1);
  toolkit::PrintAt(4, 1, joinLeft, kTextAttr);
  toolkit::PrintAt(4, 80, joinRight, kTextAttr);
  toolkit::PrintAt(3, 41 - int(kViewerTitle.size()) / 2, kViewerTitle, kHeadingAttr);

  int i = FindChapter(chapterKey);
  if (LineCount() == 0 || i == 0) {
    toolkit::PrintAt(kFirstRow, kTextCol, kNoText, kHeadingAttr);
    Closed();
  } else {
    int row = kFirstRow, l = i;
    do {
      WriteLine(row, l);
      ++l;
      ++row;
    } while (l <= LineCount() && row <= kLastRow);
    if (l > LineCount()) {
      Closed();  // the manual ended on the first page
    } else {
      int bottom = l - 1;
      Scrolling(bottom);
    }
  }

  toolkit::CloseWindow();
  toolkit::HelpLine(toolkit::kPreviousMenuHelp);
}

}  // namespace manual
