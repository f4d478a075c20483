// SPDX-License-Identifier: GPL-3.0-or-later
// The chained XOR the package scrambles its stored texts with: a running
// byte starts at kChainStart; each plain byte is the running byte XOR the
// stored byte, and becomes the next running byte.
#pragma once

#include <string>

namespace common {

// Stored bytes to plain bytes, in place.
void DecodeChain(std::string& text);
// Plain bytes to stored bytes, in place (for the writers: the host and the
// step that writes the program info block).
void EncodeChain(std::string& text);

}  // namespace common
