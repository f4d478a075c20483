// SPDX-License-Identifier: GPL-3.0-or-later
// The frame every long operation over the prefix file shares (Create
// Searchfile, the sorts, the distance/angle pass, the deletion run): the
// "(y/N)" question, the progress window with one line per phase, and the
// " Press any key... " ending. The work between is the operation's own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace prefixedit {

// Only y or Y continues a long operation.
bool AnswerIsYes(const std::string& key);

struct LongOperation {
  // Title of the full-screen window the operation opens first; nullptr when
  // the operation runs over windows that are open already (the list's).
  const char* background;
  // The question window on row 20, three rows high.
  int questionLeft, questionWidth;
  const char* question;
  uint8_t attr;       // windows and their texts
  uint8_t titleAttr;  // the progress window's title, figures and ending
  // The progress window at column 23, 34 wide.
  int top, height;
  const char* title;
  // Windows the ending closes after the progress window.
  int windowsBeneath;
};

// One line of the progress window: its row and text (at column 25).
struct PhaseLine {
  int row;
  const char* text;
};

// Opens the background window (if any) and asks the question; true to go
// on. On any other answer the background window is closed again and the
// menus' help line is back; the caller closes its files.
bool AskToGoOn(const LongOperation& op);
// The empty help line and the progress window with its phase lines; the
// figures are then written in the title colour.
void OpenProgressWindow(const LongOperation& op, std::initializer_list<PhaseLine> lines);
// " Press any key... " on the progress window's bottom line, one key, the
// windows closed (progress window first) and the menus' help line back.
void EndLongOperation(const LongOperation& op);

}  // namespace prefixedit
