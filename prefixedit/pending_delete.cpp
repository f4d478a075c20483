// Stand-ins until the deletion run lands: its unit deletes this file. Until
// then ESC in "Delete records" drops the marks and leaves everything as it
// was, which is what the run does when nothing is marked.
#include "prefixedit/actions.h"
#include "prefixedit/prefix_file.h"
#include "toolkit/helpline.h"
#include "toolkit/screen.h"

namespace prefixedit {

__attribute__((weak)) bool DeletionMayStart(int32_t) { return true; }

__attribute__((weak)) void DeleteMarked(MarkTable&) {
  ClosePrefixFile();
  toolkit::CloseWindow();  // list window
  toolkit::CloseWindow();  // background window
  toolkit::HelpLine(25, " ^ESC^-Previous Menu ", 0x70, 0x74);
}

}  // namespace prefixedit
