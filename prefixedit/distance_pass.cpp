#include "prefixedit/distance_pass.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/locator.h"
#include "prefixedit/long_operation.h"
#include "prefixedit/prefix_file.h"
#include "prefixedit/progress.h"

namespace prefixedit {
namespace {

// The number as the run-time prints it (a blank in the sign place), after
// width blanks, cut to its last width characters: 0 becomes "  0" in a
// field of 3, 20004 fills a field of 5.
void FieldText(int value, int width, std::string& field) {
  char text[16];
  char* p = text + sizeof text;
  unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  *--p = value < 0 ? '-' : ' ';
  const size_t digits = size_t(text + sizeof text - p);
  field.assign(size_t(width), ' ');
  const size_t n = std::min(digits, size_t(width));
  field.replace(size_t(width) - n, n, p + (digits - n), n);
}

// Where the record image holds the two fields the pass writes (Azimuth
// then Distance, back to back) and the locator it reads them from.
constexpr size_t kFieldsAt = 32, kFieldsWidth = kAzimuthWidth + kDistanceWidth, kLocatorAt = 40;

// The two fields as the pass writes them for a locator, with own as the
// from locator: the numbers, or blanks where the geometry refuses.
void ComputeFields(const std::string& own, const char* locator, char* fields) {
  std::memset(fields, ' ', kFieldsWidth);
  int16_t distance = 0, azimuth = 0, error = 0;
  LocatorDistanceAzimuth(own, std::string_view(locator, kLocatorWidth), distance, azimuth, error);
  if (error != 0) return;
  std::string text;
  FieldText(azimuth, kAzimuthWidth, text);
  std::memcpy(fields, text.data(), kAzimuthWidth);
  FieldText(distance, kDistanceWidth, text);
  std::memcpy(fields + kAzimuthWidth, text.data(), kDistanceWidth);
}

}  // namespace

uint32_t PassCacheSlot(const char* locator) {
  uint64_t key = 0;
  std::memcpy(&key, locator, kLocatorWidth);
  return uint32_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kPassCacheBits));
}

void PassCache::Fields(const std::string& own, const char* locator, char* fields) {
  Slot& slot = slots[PassCacheSlot(locator)];
  if (!slot.used || std::memcmp(slot.locator, locator, kLocatorWidth) != 0) {
    ComputeFields(own, locator, slot.fields);
    std::memcpy(slot.locator, locator, kLocatorWidth);
    slot.used = true;
  }
  std::memcpy(fields, slot.fields, kFieldsWidth);
}

void DistanceAnglePass(int16_t mode) {
  EditorState& e = Editor();
  const bool calculate = mode == kPassCalculate;
  OpenPrefixFile();
  const int32_t n = CountPrefixRecords();
  const float p = float(RT(dos::Length(kPrefixFileNumber))) / 46.0f / 100.0f;
  if (n == 0) {
    ClosePrefixFile();
    return;
  }
  const LongOperation op{
      calculate ? " Calculate distance and angle in prefixfile "
                : " Delete distance and anglefields in prefixfile ",
      20, 41,
      calculate ? "Calc. will take a while, Cont.? (y/N)" : "Deleting'll take a while Cont.? (y/N)",
      0x4F, 0x47, 17, 5,
      calculate ? " Calc. Dist./Angle " : " Delete Dist./Angle ",
      0};
  if (!AskToGoOn(op)) {
    ClosePrefixFile();
    return;
  }
  OpenProgressWindow(
      op, {{19, calculate ? "Busy with calculating :      %" : "Busy with delet.fields:      %"}});

  // Each record is read, given its two fields and written back as one
  // image: the other fields go back as they were read, byte for byte, as
  // the record buffer would carry them. The results are a pure function of
  // the two locators, so each locator is worked out once while it stays in
  // the cache; the own locator is the same for every record.
  const std::string own = OwnLocator();
  auto cache = std::make_unique<PassCache>();
  ProgressFigure figure{19, p};
  char image[kRecordLength];
  for (int32_t r = 1; r <= n; ++r) {
    RT(dos::GetRecord(kPrefixFileNumber, r, image));
    if (calculate)
      cache->Fields(own, image + kLocatorAt, image + kFieldsAt);
    else
      std::memset(image + kFieldsAt, ' ', kFieldsWidth);
    RT(dos::PutRecord(kPrefixFileNumber, r, image));
    figure.Show(r);
  }
  // The record buffer ends as the record-by-record pass left it: the last
  // record, as written.
  e.CurrentRecord = n;
  SetRecordFromImage(std::string(image, kRecordLength));
  figure.Done();
  ClosePrefixFile();
  EndLongOperation(op);
}

}  // namespace prefixedit
