// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/uncut.h"

#include <csignal>

namespace platform {
namespace {
volatile sig_atomic_t g_uncut = 0;
volatile sig_atomic_t g_pendingEnd = 0;
void (*g_end)(int) = nullptr;
}  // namespace

void EnterUncut() { g_uncut = g_uncut + 1; }

void LeaveUncut() {
  g_uncut = g_uncut - 1;
  if (g_uncut == 0 && g_pendingEnd != 0 && g_end != nullptr) g_end(g_pendingEnd);
}

bool DeferEndSignal(int sig) {
  if (g_uncut <= 0) return false;
  if (g_pendingEnd == 0) g_pendingEnd = sig;
  return true;
}

void SetDeferredEnd(void (*end)(int sig)) { g_end = end; }

}  // namespace platform
