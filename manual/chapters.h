// SPDX-License-Identifier: GPL-3.0-or-later
// The topic groups of the manual viewer and the chapter key behind every
// item of their menus. The build step that packs the manual text checks
// the text against this table, so a menu can never ask for a chapter the
// manual does not have.
#pragma once

#include <array>
#include <string_view>

namespace manual {

// One item of a chapter menu: its item text (hot key, state, label) and
// the key of the chapter it opens.
struct ChapterItem {
  std::string_view item;
  std::string_view key;
};

inline constexpr std::array<ChapterItem, 5> kGeneralInfo = {{
    {"<P >Preface     ", "< 11>"},
    {"<r >Credits     ", "< 13>"},
    {"<G >General     ", "< 14>"},
    {"<S >System req. ", "< 15>"},
    {"<E >Epilogue    ", "< 16>"},
}};

inline constexpr std::array<ChapterItem, 9> kMakeConnection = {{
    {"<E >Enter Call        ", "< 41>"},
    {"<p >Dutch placenames  ", "< 42>"},
    {"<a >Calculate distance", "< 43>"},
    {"<D >Date and time     ", "< 44>"},
    {"<F >Freq. Mode &  Trx ", "< 45>"},
    {"<Q >QSL Direct        ", "< 46>"},
    {"<C >Contest           ", "< 47>"},
    {"<n >Prev. connection  ", "< 48>"},
    {"<W >Watch logbook     ", "< 49>"},
}};

inline constexpr std::array<ChapterItem, 3> kProcessQsl = {{
    {"<P >Print QSL stickers", "< 51>"},
    {"<R >Received QSL      ", "< 52>"},
    {"<S >Send     QSL      ", "< 53>"},
}};

inline constexpr std::array<ChapterItem, 3> kSettings = {{
    {"<L >Logbook settings", "< 61>"},
    {"<P >Printer settings", "< 62>"},
    {"<C >Callsigner set. ", "< 63>"},
}};

inline constexpr std::array<ChapterItem, 6> kLogbookFiles = {{
    {"<C >Call file        ", "< 71>"},
    {"<L >Log file         ", "< 72>"},
    {"<P >Prefix file      ", "< 73>"},
    {"<a >Placenames file  ", "< 74>"},
    {"<U >Unknown countries", "< 75>"},
    {"<F >Filelist         ", "< 76>"},
}};

// The chapter stored last in the manual text (as the supplied text had it).
inline constexpr std::string_view kLastChapter = "< 16>";

// Calls f(key) for every chapter key a chapter menu asks for.
template <class F>
constexpr void ForEachChapterKey(F&& f) {
  for (const auto& c : kGeneralInfo) f(c.key);
  for (const auto& c : kMakeConnection) f(c.key);
  for (const auto& c : kProcessQsl) f(c.key);
  for (const auto& c : kSettings) f(c.key);
  for (const auto& c : kLogbookFiles) f(c.key);
}

}  // namespace manual
