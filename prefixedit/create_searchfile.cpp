// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/create_searchfile.h"

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/long_operation.h"
#include "prefixedit/progress.h"

namespace prefixedit {

using namespace prefixdb;

void CreateSearchFileCommand() {
  EditorState& e = Editor();
  OpenPrefixFile();
  OpenSearchFile();
  const int64_t length = RT(dos::Length(kPrefixFileNumber));
  const int32_t n = PrefixRecordCount();
  if (n == 0) {
    ClosePrefixFile();
    CloseSearchFile();
    return;
  }
  e.RecordCount = n;
  const LongOperation op{" Create searchfile: MERIDAN.PRI ",
                         20,
                         41,
                         "Creating'll take a while Cont.? (y/N)",
                         0x4F,
                         0x47,
                         17,
                         4,
                         " Create searchfile ",
                         0};
  if (!AskToGoOn(op)) {
    ClosePrefixFile();
    CloseSearchFile();
    return;
  }
  OpenProgressWindow(op, {{18, "Clearing searchfile   :      %"}, {19, "Creating searchfile   :      %"}});
  FigureProgress clearing{18};
  FigureProgress creating{19, float(length) / 46.0f / 100.0f};
  RebuildSearchFile(n, &clearing, &creating, &e.Record);
  e.CurrentRecord = n;  // the record the rebuild read last
  creating.End();

  CloseSearchFile();
  ClosePrefixFile();
  EndLongOperation(op);
}

}  // namespace prefixedit
