// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' side of the station record: read from the host's data file
// into the common state. Apart from the record's layout (station.cpp),
// which the command-line tool reads without the toolkit.
#include <algorithm>

#include "common/chain.h"
#include "common/state.h"
#include "common/station.h"
#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "toolkit/keyboard.h"

namespace common {

void ReadStationRecord() {
  CommonState& s = Common();
  const std::string& path = s.Items.DataFile;
  if (toolkit::FileExists(path) == 0) return;
  if (s.Items.RecordOffset < 0) return;  // no record can start before the file

  constexpr int kFile = 1;
  const int64_t offset = s.Items.RecordOffset;
  // Opened for reading only: the host keeps its data file, and a read-only
  // one must not stop the option.
  RT(dos::Open(path, dos::Mode::BinaryRead, kFile));
  int64_t length = RT(dos::Length(kFile));
  int64_t available = std::clamp<int64_t>(length - offset, 0, int64_t(kStationRecordLength));
  std::string record(size_t(available), '\0');
  if (available > 0) RT(dos::ReadAt(kFile, offset, record.data(), record.size()));
  char settings[2] = {0, 0};
  int64_t settingBytes = std::clamp<int64_t>(length - offset - int64_t(kStationRecordLength), 0, 2);
  if (settingBytes > 0)
    RT(dos::ReadAt(kFile, offset + int64_t(kStationRecordLength), settings, size_t(settingBytes)));
  RT(dos::Close(kFile));

  if (settingBytes >= 1) s.DateFormat = uint8_t(settings[0]);
  if (settingBytes >= 2) s.Language = uint8_t(settings[1]);
  DecodeChain(record);
  s.Station = SplitStationRecord(record);
}

}  // namespace common
