// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the launcher's station data file. Any file reads back as
// 14 fields within their widths and the setting bytes it holds; a setup
// made of pieces of the input is either refused with a message or written
// and read back as it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/station.h"
#include "common/station_file.h"
#include "fuzz/scratch.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzsupport::ScratchDir() + "/MERIDAN.DAT";

  fuzzsupport::PutFile(path, in);
  common::StationFields fields;
  int dateFormat = -1, language = -1;
  Require(common::ReadDataFile(path, fields, dateFormat, language));
  for (int i = 0; i < common::kStationFields; ++i)
    Require(fields[size_t(i)].size() <= size_t(common::kStationFieldWidths[size_t(i)]));
  const size_t settings = size_t(common::kRecordOffset) + common::kStationRecordLength;
  Require(dateFormat == (size > settings ? int(uint8_t(in[settings])) : -1));
  Require(language == (size > settings + 1 ? int(uint8_t(in[settings + 1])) : -1));

  // Setup: call, a zero byte, locator, a zero byte, date format and language bytes.
  common::StationSetup setup;
  const size_t z1 = std::min(in.find('\0'), in.size());
  const size_t z2 = std::min(in.find('\0', std::min(z1 + 1, in.size())), in.size());
  setup.Call = std::string(in.substr(0, z1));
  setup.Locator = std::string(in.substr(std::min(z1 + 1, in.size()), z2 - std::min(z1 + 1, in.size())));
  if (z2 + 2 < in.size()) {
    setup.DateFormat = uint8_t(in[z2 + 1]) % 5;
    setup.Language = uint8_t(in[z2 + 2]) % 4;
  }
  if (!common::CheckSetup(setup).empty()) return 0;
  Require(common::WriteDataFile(path, setup).empty());
  Require(common::ReadDataFile(path, fields, dateFormat, language));
  Require(TrimRight(fields[0]) == setup.Call);
  Require(TrimRight(fields[common::kOwnLocatorField - 1]) == setup.Locator);
  Require(dateFormat == setup.DateFormat && language == setup.Language);
  return 0;
}
