// SPDX-License-Identifier: GPL-3.0-or-later
// The colour scheme the menus and message windows draw with: one active
// scheme of 15 bytes and five presets it can be loaded from.
#pragma once

#include <array>
#include <cstdint>

namespace toolkit {

// Roles of the scheme bytes.
namespace scheme {
constexpr int kDeskChar = 0, kDeskAttr = 1, kBarOption = 2, kUnused = 3, kBarText = 4, kBarHotKey = 5, kBarMarker = 6;
constexpr int kFrameStyle = 7;  // frame style of menu windows
constexpr int kWindowAttr = 8;  // frame, fill, separator lines
constexpr int kShadow = 9;      // shadow style of menu windows
constexpr int kTitleAttr = 10;
constexpr int kItemAttr = 11;  // enabled item
constexpr int kHotKeyAttr = 12;
constexpr int kBarAttr = 13;  // selection bar
constexpr int kDisabledAttr = 14;
constexpr int kSize = 15;
constexpr int kPresets = 5;
}  // namespace scheme

using SchemeTable = std::array<int16_t, scheme::kSize>;

// Copies preset n (1..5) into the active scheme; other n change nothing.
void SelectScheme(int n);
// Sets the low byte of each element to the active scheme byte; the high
// byte is kept.
void GetScheme(SchemeTable& table);
// Takes the low byte of each element into the active scheme.
void SetScheme(const SchemeTable& table);

// Byte k (0..14) of the active scheme, as the drawing routines read it.
uint8_t SchemeByte(int k);
// The active scheme back to its values at program start.
void ResetScheme();

}  // namespace toolkit
