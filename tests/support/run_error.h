// SPDX-License-Identifier: GPL-3.0-or-later
// What a machine operation raised, for tests that look at the error number
// itself rather than through the error report.
#pragma once

#include <functional>

#include "platform/os/runerror.h"

namespace testsupport {

// The run-time error number op raises, or 0 when it completes.
inline int ErrorOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const platform::RuntimeError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace testsupport
