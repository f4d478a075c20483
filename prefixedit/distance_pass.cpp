// The distance/angle pass: fills (or blanks) the Azimuth and Distance
// fields of every prefix record from the own locator, one record at a time
// and in place.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixedit/actions.h"
#include "prefixedit/batch_util.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/locator.h"
#include "prefixedit/prefix_file.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace prefixedit {
namespace {

constexpr int16_t kCalculate = 1;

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
  const bool calculate = mode == kCalculate;
  OpenPrefixFile();
  const int32_t n = CountPrefixRecords();
  const float p = float(RT(dos::Length(kPrefixFileNumber))) / 46.0f / 100.0f;
  if (n == 0) {
    ClosePrefixFile();
    return;
  }
  toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
  toolkit::WindowTitle(2,
                       calculate ? " Calculate distance and angle in prefixfile "
                                 : " Delete distance and anglefields in prefixfile ",
                       0x1F);

  toolkit::OpenWindow(20, 20, 3, 41, 0x4F, 1, 2);
  toolkit::PrintAt(21, 22,
                   calculate ? "Calc. will take a while, Cont.? (y/N)"
                             : "Deleting'll take a while Cont.? (y/N)",
                   0x4F);
  toolkit::HelpLine(25, kContinueHelp, 0x70, 0x74);
  const std::string key = toolkit::WaitKey();
  toolkit::CloseWindow();
  if (!AnswerIsYes(key)) {
    toolkit::HelpLine(25, kMenuHelp, 0x70, 0x74);
    toolkit::CloseWindow();
    ClosePrefixFile();
    return;
  }

  toolkit::HelpLine(25, " ", 0x70, 0x74);
  toolkit::OpenWindow(17, 23, 5, 34, 0x4F, 1, 2);
  toolkit::WindowTitle(2, calculate ? " Calc. Dist./Angle " : " Delete Dist./Angle ", 0x47);
  toolkit::PrintAt(19, 25, calculate ? "Busy with calculating :      %" : "Busy with delet.fields:      %",
                   0x4F);
  e.TextAttr = 0x47;

  // The own locator is the same for every record; copied once.
  const std::string own = OwnLocator();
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
    ProgressFigure(19, r, p);
  }
  PrintProgressDone(19);
  ClosePrefixFile();

  EndLongOperation(0x47, 2);
}

}  // namespace prefixedit
