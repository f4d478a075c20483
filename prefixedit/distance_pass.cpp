// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/distance_pass.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/locator.h"
#include "prefixdb/prefix_file.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/long_operation.h"
#include "prefixedit/pass_cache.h"
#include "prefixedit/progress.h"
#include "prefixedit/record_buffer.h"

namespace prefixedit {

using namespace prefixdb;
namespace {

// The number as the run-time prints it (a blank in the sign place), after
// width blanks, cut to its last width characters: 0 becomes "  0" in a
// field of 3, 20004 fills a field of 5.
void FieldText(int value, int width, char* field) {
  char text[16];
  char* p = text + sizeof text;
  unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  *--p = value < 0 ? '-' : ' ';
  const size_t digits = size_t(text + sizeof text - p);
  const size_t n = std::min(digits, size_t(width));
  std::memset(field, ' ', size_t(width) - n);
  std::memcpy(field + (size_t(width) - n), p + (digits - n), n);
}

// Records a statement of the pass reads and writes at a time: enough that
// the cost of a file statement is small beside the records' own work
// (eight a statement cost a tenth of a pass over distinct locators), few
// enough that a retry after a failed write repeats little.
constexpr int32_t kPassRun = 64;
// Where the record image holds the two fields the pass writes (Azimuth
// then Distance, back to back) and the locator it reads them from.
constexpr size_t kFieldsAt = 32, kFieldsWidth = kAzimuthWidth + kDistanceWidth, kLocatorAt = 40;

// The two fields as the pass writes them for a locator, with own as the
// from locator: the numbers, or blanks where the geometry refuses.
void ComputeFields(const FromLocator& own, const char* locator, char* fields) {
  int16_t distance = 0, azimuth = 0, error = 0;
  LocatorDistanceAzimuth(own, std::string_view(locator, kLocatorWidth), distance, azimuth, error);
  if (error != 0) {
    std::memset(fields, ' ', kFieldsWidth);
    return;
  }
  FieldText(azimuth, kAzimuthWidth, fields);
  FieldText(distance, kDistanceWidth, fields + kAzimuthWidth);
}

}  // namespace

uint32_t PassCacheSlot(const char* locator) {
  // Two loads into registers (not six bytes through memory into one
  // word, which stalls the load that follows).
  uint32_t low = 0;
  uint16_t high = 0;
  std::memcpy(&low, locator, 4);
  std::memcpy(&high, locator + 4, 2);
  const uint64_t key = uint64_t(low) | uint64_t(high) << 32;
  return uint32_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kPassCacheBits));
}

void PassCache::Fields(const FromLocator& own, const char* locator, char* fields) {
  if (++seen == kPassWindow) {
    direct = hits * 16 < probes;
    seen = probes = hits = 0;
  }
  if (direct && (seen & 15) != 0) {
    ComputeFields(own, locator, fields);
    return;
  }
  ++probes;
  Slot& slot = slots[PassCacheSlot(locator)];
  if (slot.used && std::memcmp(slot.locator, locator, kLocatorWidth) == 0) {
    ++hits;
  } else {
    ComputeFields(own, locator, slot.fields);
    std::memcpy(slot.locator, locator, kLocatorWidth);
    slot.used = true;
  }
  std::memcpy(fields, slot.fields, kFieldsWidth);
}

void DistanceAnglePass(PassMode mode) {
  EditorState& e = Editor();
  const bool calculate = mode == PassMode::Calculate;
  OpenPrefixFile();
  const int32_t n = CountPrefixRecords();
  const float p = float(RT(dos::Length(kPrefixFileNumber))) / 46.0f / 100.0f;
  if (n == 0) {
    ClosePrefixFile();
    return;
  }
  const LongOperation op{
      calculate ? " Calculate distance and angle in prefixfile " : " Delete distance and anglefields in prefixfile ",
      20,
      41,
      calculate ? "Calc. will take a while, Cont.? (y/N)" : "Deleting'll take a while Cont.? (y/N)",
      0x4F,
      0x47,
      17,
      5,
      calculate ? " Calc. Dist./Angle " : " Delete Dist./Angle ",
      0};
  if (!AskToGoOn(op)) {
    ClosePrefixFile();
    return;
  }
  OpenProgressWindow(op, {{19, calculate ? "Busy with calculating :      %" : "Busy with delet.fields:      %"}});

  // The records go through in runs of kPassRun, each record given its two
  // fields in its image: the other fields go back as they were read, byte
  // for byte, as the record buffer would carry them. A run is one read
  // and one write of the file layer, so its cost per statement is shared
  // by the run, and a retry repeats no more than one run. The results are
  // a pure function of the two locators, so each locator is worked out
  // once while it stays in the cache; the own locator is the same for
  // every record.
  const FromLocator own = PrepareFromLocator(OwnLocator());
  auto cache = std::make_unique<PassCache>();
  const int64_t length = RT(dos::Length(kPrefixFileNumber));
  ProgressFigure figure{19, p};
  char run[kPassRun * kRecordLength];
  int32_t last = 0;
  for (int32_t first = 1; first <= n; first += kPassRun) {
    const int32_t records = std::min<int32_t>(kPassRun, n - first + 1);
    const int64_t offset = int64_t(first - 1) * kRecordLength;
    const size_t bytes = size_t(records) * kRecordLength;
    // A partial last record reads as its bytes followed by blanks.
    const size_t onFile = size_t(std::clamp<int64_t>(length - offset, 0, int64_t(bytes)));
    RT(dos::ReadAt(kPrefixFileNumber, offset, run, onFile));
    std::memset(run + onFile, ' ', bytes - onFile);
    for (int32_t i = 0; i < records; ++i) {
      char* image = run + size_t(i) * kRecordLength;
      if (calculate) cache->Fields(own, image + kLocatorAt, image + kFieldsAt);
      else std::memset(image + kFieldsAt, ' ', kFieldsWidth);
    }
    RT(dos::WriteAt(kPrefixFileNumber, offset, run, bytes));
    for (int32_t i = 0; i < records; ++i) figure.Show(first + i);
    last = records;
  }
  // The record buffer ends as the record-by-record pass left it: the last
  // record, as written.
  e.CurrentRecord = n;
  SetRecordFromImage(std::string(run + size_t(last - 1) * kRecordLength, kRecordLength));
  figure.Done();
  ClosePrefixFile();
  EndLongOperation(op);
}

}  // namespace prefixedit
