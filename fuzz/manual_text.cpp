// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the manual loader on any stored text. Every input either
// loads into a consistent line table or ends in a run-time error (Stop).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "manual/chapters.h"
#include "manual/document.h"
#include "manual/state.h"
#include "platform/os/runerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  manual::ResetViewer();
  manual::SetManualStore(std::string_view(reinterpret_cast<const char*>(data), size));
  platform::ArmErrorHandler([](int, int) { return false; });  // Stop at the first error
  try {
    manual::LoadManual();
  } catch (const platform::ProgramEnd&) {
    platform::DisarmErrorHandler();
    return 0;
  }
  platform::DisarmErrorHandler();

  const manual::ViewerState& v = manual::Viewer();
  int n = manual::LineCount();
  if (n < 0 || v.lines.size() != size_t(n) + 2 || !v.lines[0].empty()) __builtin_trap();
  if (v.lines[size_t(n) + 1].compare(0, 7, "<einde>") != 0) __builtin_trap();
  for (int i = 1; i <= n; ++i) {
    const std::string_view line = manual::Line(i);
    if (line.size() > size || line.find('\r') != std::string_view::npos) __builtin_trap();
    if (manual::IsHeading(line) && manual::HeadingForm(line).size() != line.size()) __builtin_trap();
  }
  manual::ForEachChapterKey([&](std::string_view key) {
    int at = manual::FindChapter(std::string(key));
    if (at < 0 || at > n) __builtin_trap();
    if (at > 0 && manual::Line(at).find(key) == std::string_view::npos) __builtin_trap();
  });
  return 0;
}
