// SPDX-License-Identifier: GPL-3.0-or-later
// How far a long pass over a file has got, told to whoever shows it: the
// formats draw nothing themselves.
#pragma once

#include <cstdint>

namespace prefixdb {

class Progress {
 public:
  // The pass's size in steps, once, before its first step. A pass whose
  // caller knows its size already (the fills of the search file) does not
  // tell it.
  virtual void Begin(int32_t steps) { (void)steps; }
  // The step the pass has reached; the sort tells the first record of each
  // range it takes up, so the step may go back.
  virtual void Step(int32_t done) = 0;
  // The pass's work is done (a rewrite tells it before the new file is
  // closed and put in place). The fills leave their end to the caller.
  virtual void End() {}

 protected:
  ~Progress() = default;
};

}  // namespace prefixdb
