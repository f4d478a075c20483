// Deleting the records marked in the list: the prefix file is read into
// memory, written anew without them, and the search file is built again
// for the new record numbers.
#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runerror.h"
#include "prefixedit/actions.h"
#include "prefixedit/batch_util.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/prefix_file.h"
#include "prefixedit/search_file.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace prefixedit {
namespace {

// Memory the run keeps free beside the table of record images.
constexpr int64_t kMemoryReserve = 100000;

// Marks dropped, files closed, back to the main menu with nothing changed.
void LeaveUnchanged(MarkTable& mark) {
  MarkTable().swap(mark);
  ClosePrefixFile();
  toolkit::CloseWindow();  // list window
  toolkit::CloseWindow();  // background window
  toolkit::HelpLine(25, kMenuHelp, 0x70, 0x74);
}

}  // namespace

bool DeletionMayStart(int32_t recordCount) {
  const int64_t free = platform::FreeMemory();
  if (free - 46 * int64_t(recordCount) >= kMemoryReserve) return true;
  toolkit::OpenWindow(20, 16, 3, 48, 0x4F, 1, 2);
  toolkit::WindowTitle(5, " Press any key... ", 0x47);
  toolkit::HelpLine(25, " ", 0x70, 0x74);
  toolkit::PrintAt(21, 18, "No memory to delete records", 0x4F);
  toolkit::WaitKey();
  toolkit::CloseWindow();
  return false;
}

void DeleteMarked(MarkTable& mark) {
  EditorState& e = Editor();
  const int32_t count = e.RecordCount;
  int32_t marked = 0;
  for (int32_t n = 1; n <= count && size_t(n) < mark.size(); ++n)
    if (mark[size_t(n)] != 0) ++marked;
  if (marked == 0) {
    LeaveUnchanged(mark);
    return;
  }

  toolkit::OpenWindow(20, 21, 3, 43, 0x1F, 1, 2);
  toolkit::PrintAt(21, 23, "Delete marked records? (y/N)", 0x1F);
  toolkit::HelpLine(25, kContinueHelp, 0x70, 0x74);
  const std::string answer = toolkit::WaitKey();
  toolkit::CloseWindow();
  if (!AnswerIsYes(answer)) {
    LeaveUnchanged(mark);
    return;
  }

  toolkit::HelpLine(25, " ", 0x70, 0x74);
  toolkit::OpenWindow(15, 23, 6, 34, 0x1F, 1, 2);
  toolkit::WindowTitle(2, " Delete records ", 0x17);
  toolkit::PrintAt(16, 25, "Clearing searchfile   :      %", 0x1F);
  toolkit::PrintAt(17, 25, "Loading prefixfile    :      %", 0x1F);
  toolkit::PrintAt(18, 25, "Saving prefixfile     :      %", 0x1F);
  toolkit::PrintAt(19, 25, "Creating searchfile   :      %", 0x1F);
  e.TextAttr = 0x17;

  OpenSearchFile();
  if (SearchNodeCount() != 0) {
    CloseSearchFile();
    RT(dos::Kill(kSearchFileName));
    OpenSearchFile();
  }
  ClearSearchFile(1);

  PrefixTable table;
  LoadPrefixTable(table);
  // Written beside the old file and put in its place in one rename.
  dos::MarkScratch(ScratchNameBeside(kPrefixFileName));  // gone on every way out but its own
  RewritePrefixFile(table, mark, marked);
  MarkTable().swap(mark);

  OpenPrefixFile();
  const int32_t kept = CountPrefixRecords();
  const float step = float(kept) / 100.0f;
  BeginSearchRebuild();
  for (int32_t n = 1; n <= kept; ++n) {
    e.CurrentRecord = n;
    GetPrefixRecord();
    AddToSearchRebuild(e.Prefix, n);
    ProgressFigure(19, n, step);
  }
  EndSearchRebuild();
  PrintProgressDone(19);

  CloseSearchFile();
  ClosePrefixFile();
  EndLongOperation(0x17, 3);  // progress, list and background windows
}

}  // namespace prefixedit
