// SPDX-License-Identifier: GPL-3.0-or-later
// The stored manual text, generated at build time from manual_text.txt.
#pragma once

#include <cstddef>

namespace manual {
extern const unsigned char kStoredManual[];
extern const size_t kStoredManualSize;
}  // namespace manual
