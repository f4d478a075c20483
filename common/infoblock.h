// SPDX-License-Identifier: GPL-3.0-or-later
// The program info block: 40 bytes scrambled with the chained XOR, written
// into each executable after linking and read back from the file when the
// program is started on its own.
//
// Decoded: product word (7), version (5), eight unused characters, option
// name (20). In an ELF executable the first bytes belong to the program
// headers, so the block lives in a slot of the program's read-only data,
// right behind a marker, and is found in the file by that marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

inline constexpr size_t kInfoBlockLength = 40;
inline constexpr size_t kInfoMarkerLength = 16;

// The marker text in front of the slot, as this program holds it.
std::string InfoBlockMarker();

// The 40 plain bytes for a product word, version and option name (padded
// with blanks or cut to their widths).
std::string MakeInfoBlock(std::string_view productWord, std::string_view version, std::string_view optionName);

// Offset of the 40-byte slot in the bytes of an executable: just behind
// the only occurrence of the marker; -1 when there is none, -2 when there
// is more than one.
int64_t FindInfoSlot(std::string_view image);

// Standalone path: identifies the program on the console when the own path
// and the info block are good; prints nothing otherwise.
void StandalonePath();

}  // namespace common
