// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/delete_marked.h"

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/scratch_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/long_operation.h"
#include "prefixedit/progress.h"
#include "prefixedit/record_buffer.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace prefixedit {

using namespace prefixdb;
namespace {

// Memory the run must find free beside 46 bytes a record. The check keeps
// its figures and its message; what the run really holds is far less (the
// marks, a byte a record, while the records stream from the old file to
// the new one and the new search file is made from the new file).
constexpr int64_t kMemoryReserve = 100000;

// Marks dropped, files closed, back to the main menu with nothing changed.
void LeaveUnchanged(MarkTable& mark) {
  MarkTable().swap(mark);
  ClosePrefixFile();
  toolkit::CloseWindow();  // list window
  toolkit::CloseWindow();  // background window
  toolkit::HelpLine(toolkit::kPreviousMenuHelp);
}

}  // namespace

bool DeletionMayStart(int32_t recordCount) {
  const int64_t free = platform::FreeMemory();
  if (free - 46 * int64_t(recordCount) >= kMemoryReserve) return true;
  toolkit::OpenWindow(20, 16, 3, 48, 0x4F, 1, 2);
  toolkit::WindowTitle(5, " Press any key... ", 0x47);
  toolkit::HelpLine(toolkit::kBlankHelp);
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

  const LongOperation op{nullptr, 21, 43, "Delete marked records? (y/N)", 0x1F, 0x17, 15, 6, " Delete records ",
                         2};  // the list and background windows
  if (!AskToGoOn(op)) {
    LeaveUnchanged(mark);
    return;
  }
  OpenProgressWindow(op, {{16, "Clearing searchfile   :      %"},
                          {17, "Loading prefixfile    :      %"},
                          {18, "Saving prefixfile     :      %"},
                          {19, "Creating searchfile   :      %"}});

  OpenSearchFile();
  // The new search file is written beside the old one, which stays whole
  // until the new one replaces it.
  BeginSearchReplacement();
  FigureProgress clearing{16};
  ClearSearchFile(&clearing);

  FigureProgress loading{17};
  LoadPrefixFile(count, loading, &e.Record);
  if (count > 0) e.CurrentRecord = count;  // the record the load read last
  // Written beside the old file and put in its place in one rename.
  dos::MarkScratch(ScratchNameBeside(kPrefixFileName));  // gone on every way out but its own
  FigureProgress saving{18};
  RewritePrefixFile(count, mark, marked, saving);
  MarkTable().swap(mark);

  OpenPrefixFile();
  const int32_t kept = CountPrefixRecords();
  FigureProgress creating{19, float(kept) / 100.0f};
  // From the new file as it is read, a piece at a time: the run holds no
  // table of the kept records.
  FillSearchFile(kept, &creating);
  if (kept > 0) {
    // The record buffer ends as a rebuild leaves it: the last record.
    e.CurrentRecord = kept;
    GetPrefixRecord();
  }
  creating.End();

  EndSearchReplacement();
  CloseSearchFile();
  ClosePrefixFile();
  EndLongOperation(op);
}

}  // namespace prefixedit
