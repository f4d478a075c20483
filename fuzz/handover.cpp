// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the hand-over file parser and the station record on any
// bytes. The parser either fills all five items or names a run-time error;
// the record always splits into its 14 fields within their widths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/chain.h"
#include "common/handover.h"
#include "common/station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  common::HandOver h;
  int error = common::ParseHandOver(bytes, h);
  if (error != 0 && error != common::kErrInputPastEnd && error != common::kErrTypeMismatch &&
      error != common::kErrOverflow)
    __builtin_trap();
  if (error == 0) {
    if (h.DataFile.size() > size) __builtin_trap();
    // What a host writes from these items reads back the same, unless the
    // text holds what a quoted item cannot (a quote, a line end or the end-of-file byte).
    if (h.DataFile.find_first_of(std::string_view("\"\r\n\x1A", 4)) == std::string::npos) {
      common::HandOver back;
      if (common::ParseHandOver(common::FormatHandOver(h), back) != 0) __builtin_trap();
      if (back.DataFile != h.DataFile || back.RecordOffset != h.RecordOffset || back.Unused != h.Unused ||
          back.MenuTitle != h.MenuTitle || back.MenuRow != h.MenuRow)
        __builtin_trap();
    }
    (void)common::CheckHandOverPlacement(h, 7);
  }

  std::string record(bytes.substr(0, common::kStationRecordLength));
  common::DecodeChain(record);
  common::StationFields fields = common::SplitStationRecord(record);
  size_t total = 0;
  for (int i = 0; i < common::kStationFields; ++i) {
    if (fields[size_t(i)].size() > size_t(common::kStationFieldWidths[size_t(i)])) __builtin_trap();
    total += fields[size_t(i)].size();
  }
  if (total != record.size()) __builtin_trap();
  std::string again = common::JoinStationRecord(fields);
  common::EncodeChain(again);
  common::DecodeChain(again);
  if (again.compare(0, record.size(), record) != 0) __builtin_trap();
  return 0;
}
