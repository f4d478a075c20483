#include "prefixedit/batch_util.h"

#include <cmath>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/runerror.h"
#include "prefixedit/prefix_file.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace prefixedit {

void ProgressFigure(int row, double done, double step) {
  // A figure that stands on the screen already is not written again: the
  // screen is the same, and a long pass need not format each record's.
  static int lastRow = 0;
  static float lastFigure = -1.0f;
  const float figure = std::floor(float(done) / float(step));
  if (row == lastRow && figure == lastFigure && figure >= 0.0f && figure <= 9999.0f &&
      toolkit::CharAt(row, 52) >= '0' && toolkit::CharAt(row, 52) <= '9')
    return;
  lastRow = row;
  lastFigure = figure;
  PrintProgress(row, done, step);
  platform::Tick();
}

std::string ScratchNameBeside(std::string_view name) {
  const size_t dir = name.find_last_of("/\\:");
  const size_t base = dir == std::string_view::npos ? 0 : dir + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < base) dot = name.size();
  std::string scratch = std::string(name.substr(0, dot)) + ".$$$";
  // A file that already carries the scratch extension gets another one.
  if (scratch == name) scratch = std::string(name.substr(0, dot)) + ".$$1";
  return scratch;
}

int FreeFileNumber() {
  for (int n = 1; n <= 255; ++n)
    if (!dos::IsOpen(n)) return n;
  platform::RaiseError(67);  // too many files
}

void OpenEmptied(const std::string& name, int n, int recordLength) {
  // Left over from a run that was cut short: emptied, never appended to.
  RT(dos::Open(name, dos::Mode::Output, n));
  RT(dos::Close(n));
  if (recordLength > 0)
    RT(dos::Open(name, dos::Mode::Random, n, recordLength));
  else
    RT(dos::Open(name, dos::Mode::Binary, n));
}

void CommitAndReplace(int n, const std::string& scratch, std::string_view target) {
  RT(dos::Close(n));
  // Data on disk first, then the one rename (and the directory on disk).
  RT(dos::ReplaceWith(scratch, target));
}

void EndLongOperation(uint8_t titleAttr, int windows) {
  toolkit::WindowTitle(5, " Press any key... ", titleAttr);
  toolkit::WaitKey();
  for (int i = 0; i < windows; ++i) toolkit::CloseWindow();
  toolkit::HelpLine(25, kMenuHelp, 0x70, 0x74);
}

}  // namespace prefixedit
