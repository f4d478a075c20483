// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's data file in the current directory: a short header, then
// the station record scrambled with the chained XOR and its two plain
// setting bytes, where the options look for them.
#pragma once

#include <cstdint>
#include <string>

#include "common/station.h"

namespace common {

inline constexpr const char* kDataFileName = "MERIDAN.DAT";
inline constexpr int32_t kRecordOffset = 64;  // behind the header

struct StationSetup {
  std::string Call;
  std::string Locator;
  int DateFormat = 2;
  int Language = 2;
};

// Checks and normalises (upper case) the setup; "" when good, otherwise
// the message to show.
std::string CheckSetup(StationSetup& setup);

// "" when call (upper case) can be a call sign: letters and digits, at most
// 13 characters, a prefix or a suffix set off by "/" (DL/PA3XYZ/P), and a
// part with letters and a digit. Otherwise one line saying what is wrong.
std::string CallSignProblem(const std::string& call);
// The same for a Maidenhead locator of 2, 4 or 6 characters.
std::string LocatorProblem(const std::string& locator);

// What one run of setup was told; the rest of the file stays as it is.
struct SetupChanges {
  bool HasCall = false, HasLocator = false, HasDateFormat = false, HasLanguage = false;
  StationSetup Values;
};

// The data file's new contents: old (the whole file, "" when there is
// none) with the values given put in. The header, the other station
// fields, the settings not given and every byte after the record are kept.
std::string ChangedDataFile(const std::string& old, const SetupChanges& changes);

// The file's whole contents for a checked setup.
std::string MakeDataFile(const StationSetup& setup);

// Writes the data file beside the old one and replaces it in one durable
// step; "" or the reason it failed (a directory or a FIFO at the name is
// refused, not replaced).
std::string WriteDataFile(const std::string& path, const StationSetup& setup);

// "" when path is a readable data file or nothing; otherwise a one-line
// reason naming it (a directory, a FIFO, no permission).
std::string DataFileProblem(const std::string& path);

// The record and its settings as a data file's bytes hold them; a short
// file fills what it holds.
void DecodeDataFile(const std::string& bytes, StationFields& fields, int& dateFormat, int& language);

// Reads a data file back (what the host shows of the station). false when
// the file is missing or unreadable (DataFileProblem says why); a short
// file fills what it holds.
bool ReadDataFile(const std::string& path, StationFields& fields, int& dateFormat, int& language);

}  // namespace common
