#include "prefixedit/distance_pass.h"

#include <algorithm>
#include <cctype>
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

}  // namespace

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

  // The own locator is the same for every record; copied once.
  const std::string own = OwnLocator();
  ProgressFigure figure{19, p};
  for (int32_t r = 1; r <= n; ++r) {
    e.CurrentRecord = r;
    GetPrefixRecord();
    e.Azimuth.assign(kAzimuthWidth, ' ');
    e.Distance.assign(kDistanceWidth, ' ');
    if (calculate) {
      int16_t distance = 0, azimuth = 0, error = 0;
      LocatorDistanceAzimuth(own, e.Locator, distance, azimuth, error);
      if (error == 0) {
        FieldText(azimuth, kAzimuthWidth, e.Azimuth);
        FieldText(distance, kDistanceWidth, e.Distance);
      }
    }
    PutPrefixRecord();
    figure.Show(r);
  }
  figure.Done();
  ClosePrefixFile();
  EndLongOperation(op);
}

}  // namespace prefixedit
