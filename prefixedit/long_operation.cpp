// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/long_operation.h"

#include <cctype>

#include "platform/machine/frontend.h"
#include "prefixedit/editor_state.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace prefixedit {

bool AnswerIsYes(const std::string& key) {
  return key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == 'Y';
}

bool AskToGoOn(const LongOperation& op) {
  if (op.background) {
    toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
    toolkit::WindowTitle(2, op.background, 0x1F);
  }
  toolkit::OpenWindow(20, op.questionLeft, 3, op.questionWidth, op.attr, 1, 2);
  toolkit::PrintAt(21, op.questionLeft + 2, op.question, op.attr);
  toolkit::HelpLine(toolkit::kContinueHelp);
  const std::string key = toolkit::WaitKey();
  toolkit::CloseWindow();
  if (AnswerIsYes(key)) return true;
  if (op.background) {
    toolkit::HelpLine(toolkit::kPreviousMenuHelp);
    toolkit::CloseWindow();
  }
  return false;
}

void OpenProgressWindow(const LongOperation& op, std::initializer_list<PhaseLine> lines) {
  toolkit::HelpLine(toolkit::kBlankHelp);
  toolkit::OpenWindow(op.top, 23, op.height, 34, op.attr, 1, 2);
  toolkit::WindowTitle(2, op.title, op.titleAttr);
  for (const PhaseLine& line : lines) toolkit::PrintAt(line.row, 25, line.text, op.attr);
  Editor().TextAttr = op.titleAttr;
  // The window is on the screen before its first phase starts work.
  platform::ShowPage();
}

void EndLongOperation(const LongOperation& op) {
  toolkit::WindowTitle(5, " Press any key... ", op.titleAttr);
  toolkit::WaitKey();
  const int windows = 1 + op.windowsBeneath + (op.background ? 1 : 0);
  for (int i = 0; i < windows; ++i) toolkit::CloseWindow();
  toolkit::HelpLine(toolkit::kPreviousMenuHelp);
}

}  // namespace prefixedit
