// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/progress.h"

#include <cmath>
#include <cstdio>

#include "platform/machine/frontend.h"
#include "prefixedit/editor_state.h"
#include "toolkit/screen.h"

namespace prefixedit {

namespace {

// Single precision, as the figures always were.
float FigureOf(double done, float step) { return std::floor(float(done) / step); }

}  // namespace

void PrintProgress(int row, double done, double step) {
  const float figure = FigureOf(done, float(step));
  char text[16];
  if (figure >= -999.0f && figure <= 9999.0f) std::snprintf(text, sizeof text, "%4d", int(figure));
  else std::snprintf(text, sizeof text, "%%%d", int(figure));  // the overflow sign
  toolkit::PrintAt(row, 49, text, Editor().TextAttr);
}

void PrintProgressDone(int row) { toolkit::PrintAt(row, 49, " 100", Editor().TextAttr); }

void ProgressFigure::Show(double done) {
  // Counting up below the next change, the figure stands as it is.
  if (done >= last && done < next) return;
  last = done;
  const float figure = FigureOf(done, step);
  // The next change comes at done = (figure + 1) * step; the bound is kept
  // a little below it, so single-precision rounding never skips a change
  // (near it, each count is checked).
  const double change = (double(figure) + 1.0) * double(step);
  next = step > 0.0f && std::isfinite(change) ? change - std::fabs(change) * 1e-5 - 2.0 : done;
  if (figure == shown) return;
  shown = figure;
  PrintProgress(row, done, step);
  platform::Tick();
}

void ProgressFigure::Done() const { PrintProgressDone(row); }

}  // namespace prefixedit
