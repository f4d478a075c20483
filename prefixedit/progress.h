// SPDX-License-Identifier: GPL-3.0-or-later
// The progress figure of a long pass over a file: the integer part of
// done / step, right-justified in four columns at (row, 49) (a figure
// outside -999 .. 9999 is written whole, led by "%"), in the current text
// colour.
#pragma once

#include <cstdint>

#include "prefixdb/progress.h"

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

// A figure line that a pass of the prefix-list files feeds: a pass that
// tells its size sets the step to a hundredth of it, so the figure is the
// percentage done; a fill shows its steps on the step it was given.
class FigureProgress final : public prefixdb::Progress {
 public:
  explicit FigureProgress(int row, float step = 1.0f) : figure_{row, step} {}
  void Begin(int32_t steps) override { figure_ = ProgressFigure{figure_.row, float(steps) / 100.0f}; }
  void Step(int32_t done) override { figure_.Show(done); }
  void End() override { figure_.Done(); }

 private:
  ProgressFigure figure_;
};

// The figure written as it is, without the change check.
void PrintProgress(int row, double done, double step);
void PrintProgressDone(int row);

}  // namespace prefixedit
