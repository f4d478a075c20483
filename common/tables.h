// SPDX-License-Identifier: GPL-3.0-or-later
// Constants shared by every program of the package: the host's menu
// geometry, the package tables, the launch text, the product word and the
// start value of the chained XOR.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#ifndef MRDN_CHAIN_START
#error "MRDN_CHAIN_START comes from the build (mrdn_common's compile definitions)"
#endif
#ifndef MRDN_PRODUCT_WORD
#error "MRDN_PRODUCT_WORD comes from the build (mrdn_common's compile definitions)"
#endif

namespace common {

// One value for the whole package: the host, its packaging step and both
// options scramble and unscramble with it.
inline constexpr uint8_t kChainStart = uint8_t(MRDN_CHAIN_START);
// A valid program info block starts with this word.
inline constexpr std::string_view kProductWord = MRDN_PRODUCT_WORD;
static_assert(kProductWord.size() == 7, "the product word has 7 characters");

// The host's menu bar, by title index 1..7 (element 0 is unused so that the
// index reads as the host writes it).
inline constexpr int kHostMenuTitles = 7;
inline constexpr std::array<std::string_view, 8> HostMenuTitle = {"",          "Logbook",  "Files  ", "Settings",
                                                                  "Calculate", "Various ", "Info",    "End  "};
// Column (1-based) where the host's pull-down under that title starts.
inline constexpr std::array<int, 8> HostMenuColumn = {0, 9, 20, 31, 44, 43, 51, 51};
// +1: a sub-menu of that pull-down opens to the right; -1: to the left.
inline constexpr std::array<int, 8> HostMenuDirection = {0, 1, 1, 1, 1, -1, -1, -1};

// Package tables: common definitions of the package; the options keep them
// but do not read them.
inline constexpr std::array<std::string_view, 3> DateFormatsEnglish = {"dd-mm-yy", "mm-dd-yy", "yy-mm-dd"};
// [language 1..2 - 1][date format 1..3 - 1]
inline constexpr std::array<std::array<std::string_view, 3>, 2> DateFormats = {{
    {"dd-mm-jj", "mm-dd-jj", "jj-mm-dd"},  // Dutch
    {"dd-mm-yy", "mm-dd-yy", "yy-mm-dd"},  // English
}};
inline constexpr std::array<std::string_view, 2> Languages = {"Nederlands          ", "English             "};
inline constexpr std::array<std::string_view, 2> LanguagesShown = Languages;
inline constexpr std::array<std::string_view, 2> LanguageCodes = {"N", "E"};
inline constexpr std::array<std::string_view, 8> PackageFiles = {"MERIDAN.EXE",  "MERIDAN.PRI",  "MERIDAN.PRF",
                                                                 "NETHERLA.QTI", "NETHERLA.QTH", "MRDN_E01.EXE",
                                                                 "MRDN_E02.EXE", "README.TXT"};

// Between the version and the option name on the identification line.
inline constexpr std::string_view kLaunchText = " works via MERIDAN.EXE as menu-option: ";

// Shared settings: defaults until the station record's setting bytes say
// otherwise.
inline constexpr int kDefaultDateFormat = 2;
inline constexpr int kDefaultLanguage = 2;

}  // namespace common
