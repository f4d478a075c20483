// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the toolkit's screen work on the emulated page: a full-screen
// window opened and closed, a help line, and a seven-item menu shown, left
// with ESC and removed. Every call reads the geometry from the BIOS data
// area, so this also shows what that costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "toolkit/colours.h"
#include "toolkit/helpline.h"
#include "toolkit/menu.h"
#include "toolkit/screen.h"

namespace {

double MedianMicros(int rounds, int perRound, const std::function<void()>& work) {
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < perRound; ++i) work();
    std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - start;
    t.push_back(d.count() / perRound);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  platform::ResetMachine();
  toolkit::InitToolkit();
  toolkit::SelectScheme(1);

  double window = MedianMicros(21, 200, [] {
    toolkit::OpenWindow(1, 1, 24, 78, 0x1F, 2, 2);
    toolkit::CloseWindow();
  });
  double help =
      MedianMicros(21, 500, [] { toolkit::HelpLine(25, " ^ESC^-Menu  ^F1^-Prefix  ^F2^-Save    ", 0x70, 0x74); });
  const std::string seven =
      "<A >All Prefix data  <P >Add Prefix data  <E >Edit Prefix data <D >Delete records   "
      "<S >Sort Prefixfile  <n >Angle / Distance <C >Create Searchfile";
  double menu = MedianMicros(21, 200, [&] {
    std::string items = seven;
    int col = 30;
    platform::HeadlessFrontEnd fe({platform::key::Down, platform::key::Esc});
    platform::RunHeadless(
        [&] {
          toolkit::PullDownMenu(4, col, "", items);
          return 0;
        },
        fe);
    toolkit::MenuClose();
  });
  std::printf("open+close full-screen window: %8.2f us\n", window);
  std::printf("help line:                     %8.2f us\n", help);
  std::printf("seven-item menu, Down, ESC:    %8.2f us\n", menu);
  return 0;
}
