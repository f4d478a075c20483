// SPDX-License-Identifier: GPL-3.0-or-later
// The monotonic clock for time-outs and rates. std::chrono::steady_clock
// reads the same clock, but its now() is compiled into the C++ library's
// shared object, which the manual viewer does not load (loading it costs
// more than the rest of the viewer's start-up); this one is all header.
#pragma once

#include <time.h>

#include <chrono>

namespace platform {

struct SteadyClock {
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;
  static time_point now() noexcept {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  }
};

}  // namespace platform
