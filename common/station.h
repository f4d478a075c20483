// SPDX-License-Identifier: GPL-3.0-or-later
// The user's station record in the host's data file: 229 bytes scrambled
// with the chained XOR, 14 fixed-width fields, followed by two plain
// setting bytes (date format number, language number).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

inline constexpr size_t kStationRecordLength = 229;
inline constexpr int kStationFields = 14;
inline constexpr int kOwnLocatorField = 10;
// Width of each field, fields 1..14 as [0..13].
inline constexpr std::array<int, kStationFields> kStationFieldWidths = {30, 30, 10, 30, 20, 20, 8,
                                                                        15, 13, 6,  5,  6,  26, 10};

using StationFields = std::array<std::string, kStationFields>;

// Cuts decoded record bytes into the 14 fields; a short record fills the
// fields it reaches (the last one partly) and leaves the rest empty.
StationFields SplitStationRecord(std::string_view plain);
// The 229 plain bytes of 14 fields (each padded with blanks or cut).
std::string JoinStationRecord(const StationFields& fields);

// What a host writes at the record's offset: the scrambled record and the
// two plain setting bytes.
std::string MakeStationBytes(const StationFields& fields, int dateFormat, int language);

// Reads the record named by the hand-over items 1 and 2 into the common
// state's station fields and settings (with the common state, in
// station_state.cpp, not in the record's own library). The file is only read. A missing
// file leaves everything as it was; a short one fills what it holds.
void ReadStationRecord();

}  // namespace common
