// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/helpline.h"

#include "toolkit/screen.h"

namespace toolkit {

void HelpLine(int row, const std::string& text, int normal, int highlight) {
  int width = ReadGeometry().columns;
  ToolkitState& s = Toolkit();
  if (normal != 0 || highlight != 0) {
    s.helpNormal = uint8_t(normal);
    s.helpHighlight = uint8_t(highlight);
  }
  uint8_t plain = s.helpNormal, marked = s.helpHighlight;

  // Each caret switches the colour and takes no cell; a text longer than the
  // row runs on into the next one, as video memory does.
  bool high = false;
  int col = 1, carets = 0;
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    PrintAt(row, col, run, high ? marked : plain);
    col += int(run.size());
    run.clear();
  };
  for (char ch : text) {
    if (ch == '^') {
      flush();
      ++carets;
      high = !high;
    } else {
      run += ch;
    }
  }
  flush();
  int shown = int(text.size()) - carets;
  if (shown < width) PrintAt(row, col, std::string(size_t(width - shown), ' '), plain);
}

void HelpLine(const std::string& text) { HelpLine(kHelpRow, text, kHelpNormal, kHelpHighlight); }

}  // namespace toolkit
