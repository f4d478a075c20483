// SPDX-License-Identifier: GPL-3.0-or-later
// The headless front end: the same machine with keys from a script and the
// page readable by tests and benchmarks. It never needs a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/machine/frontend.h"
#include "platform/machine/keywords.h"

namespace platform {

// One step of a key script: a key word, or a check that runs when the
// program waits for its next key (it sees the page as the user would).
// (A plain pair rather than a variant: g++ 12 takes a moved variant that
// holds a std::function for uninitialised, in every test that builds a
// script.)
struct ScriptStep {
  ScriptStep(uint16_t keyWord) : key(keyWord) {}
  template <class Check>
  requires std::is_invocable_r_v<void, Check&> ScriptStep(Check&& fn) : check(std::forward<Check>(fn)) {}

  uint16_t key = 0;
  std::function<void()> check;  // empty for a key
};

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd() = default;
  explicit HeadlessFrontEnd(std::vector<ScriptStep> script) : script_(std::move(script)) {}
  void Add(ScriptStep step) { script_.push_back(std::move(step)); }
  // Adds every character of text as a typed key.
  void Type(const std::string& text);

  void Show() override { ++shows_; }
  void WaitForInput(int timeoutMs) override;
  void OnScroll(const ScrollOp& op) override { scrolls_.push_back(op); }

  size_t Remaining() const { return script_.size() - next_; }
  int Shows() const { return shows_; }
  const std::vector<ScrollOp>& Scrolls() const { return scrolls_; }

 private:
  std::vector<ScriptStep> script_;
  size_t next_ = 0;
  int shows_ = 0;
  std::vector<ScrollOp> scrolls_;
};

// The page as text: one line per row, code page 437 bytes mapped to UTF-8.
std::string ScreenText();
// One row (1-based) as code page 437 bytes.
std::string RowBytes(int row);
// Characters of row (1-based) from col (1-based), length len, as bytes.
std::string TextAt(int row, int col, int len);
// Attribute of (row, col), both 1-based.
uint8_t AttrAt(int row, int col);
// The page as an SVG picture, 9 x 16 pixels a cell in the PC's 16 colours
// (the blink bit, when it means blink, is drawn steady), or as a terminal
// without colours shows it.
std::string PageSvg(bool monochrome = false);

// Runs a program entry headless on the machine as it stands (tests reset it
// first), the script as keyboard,
// ended by the exit path (its code), or by the script running out (-1).
int RunHeadless(const std::function<int()>& program, HeadlessFrontEnd& frontEnd);

}  // namespace platform
