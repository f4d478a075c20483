// The launcher's data file in the current directory: a short header, then
// the station record scrambled with the chained XOR and its two plain
// setting bytes, where the options look for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/station.h"

namespace host {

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

// The file's whole contents for a checked setup.
std::string MakeDataFile(const StationSetup& setup);

// Writes the data file beside the old one and replaces it in one durable
// step; "" or the reason it failed (a directory or a FIFO at the name is
// refused, not replaced).
std::string WriteDataFile(const std::string& path, const StationSetup& setup);

// "" when path is a readable data file or nothing; otherwise a one-line
// reason naming it (a directory, a FIFO, no permission).
std::string DataFileProblem(const std::string& path);

// Reads a data file back (what the host shows of the station). false when
// the file is missing or unreadable (DataFileProblem says why); a short
// file fills what it holds.
bool ReadDataFile(const std::string& path, common::StationFields& fields, int& dateFormat,
                  int& language);

// "meridan setup ...": parses the arguments after "setup"; prints what it
// did or what is wrong. Returns the exit status.
int SetupCommand(const std::vector<std::string>& args);

}  // namespace host
