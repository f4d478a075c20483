// The progress figure of a long pass over a file: the integer part of
// done / step, right-justified in four columns at (row, 49), as the
// run-time's "####" format prints it, in the current text colour.
#pragma once

#include <cstdint>

namespace prefixedit {

// One figure line. The figure is written only when it changes, which the
// record count tells (no screen is read back), and each write is pushed to
// the terminal at once, so a real terminal follows the pass.
struct ProgressFigure {
  int row = 0;
  float step = 1.0f;
  float shown = -1.0f;  // the figure on the screen, -1 before the first
  double last = -1.0;   // done of the last figure written or checked
  double next = 0.0;    // below this done (counting up) the figure is unchanged

  void Show(double done);
  void Done() const;  // " 100"
};

// A ProgressFigure (figure) shown at done: for passes that report through
// a plain callback.
void ShowProgress(int32_t done, void* figure);

// The figure written as it is, without the change check.
void PrintProgress(int row, double done, double step);
void PrintProgressDone(int row);

}  // namespace prefixedit
