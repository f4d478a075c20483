// SPDX-License-Identifier: GPL-3.0-or-later
// A front end shows the video page to a person (or a test) and feeds keys
// into the BIOS keyboard buffer. The page in memory is the truth; a front
// end only shows it.
#pragma once

#include <cstdint>

namespace platform {

// A rectangle scrolled by the video BIOS (functions 6 and 7), 0-based and
// inclusive, so that a front end can use the terminal's own scrolling.
struct ScrollOp {
  int top, left, bottom, right;
  int lines;  // 0 = clear
  bool up;    // function 6 (up) or 7 (down)
  uint8_t attr;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Show the page now.
  virtual void Show() = 0;
  // The program waits for a key: show the page, then wait up to
  // timeoutMs (negative: until a key comes) for input and put what arrives
  // into the keyboard buffer.
  virtual void WaitForInput(int timeoutMs) = 0;
  // Called by the video services before a scroll changes the page.
  virtual void OnScroll(const ScrollOp&) {}
  // Called often during long work; shows the page at a bounded rate.
  virtual void Tick() {}
};

// Thrown when a program waits for a key that can never come: no front end
// is attached, or a test's key script has run out. Unwinds to the caller
// that started the program.
struct KeyboardGone {};

// The machine's current front end (none before one is attached: waiting for
// a key then ends the program as if the keyboard were gone).
void AttachFrontEnd(FrontEnd* frontEnd);
FrontEnd* CurrentFrontEnd();

// Long work calls this now and then so the screen stays alive.
void Tick();
// Long work is about to start: what the page says now (a progress text) is
// on the screen before it, whenever the page was last shown.
void ShowPage();

}  // namespace platform
