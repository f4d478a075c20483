// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/sort_command.h"

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixdb/sort.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/long_operation.h"
#include "prefixedit/progress.h"
#include "prefixedit/record_buffer.h"

namespace prefixedit {

using namespace prefixdb;

void SortPrefixFile(SortKey key) {
  const bool onCountry = key == SortKey::Country;
  OpenPrefixFile();
  OpenSearchFile();
  const int32_t n = CountPrefixRecords();
  const float p = float(RT(dos::Length(kPrefixFileNumber))) / 46.0f / 100.0f;
  if (n == 0) {
    CloseSearchFile();
    ClosePrefixFile();
    return;
  }
  const LongOperation op{" Sort prefix file ",
                         20,
                         41,
                         "This'll take a while, Continue? (y/N)",
                         0x4F,
                         0x47,
                         17,
                         5,
                         onCountry ? " Sort on Country " : " Sort on Prefix ",
                         0};
  if (!AskToGoOn(op)) {
    CloseSearchFile();
    ClosePrefixFile();
    return;
  }
  OpenProgressWindow(op, {{18, "Clearing searchfile   :      %"},
                          {19, "Sorting prefixfile    :      %"},
                          {20, "Creating searchfile   :      %"}});

  // The new search file is written beside the old one, which stays whole
  // until the new one replaces it.
  BeginSearchReplacement();
  FigureProgress clearing{18};
  ClearSearchFile(&clearing);

  ClosePrefixFile();
  FigureProgress sorting{19};
  if (onCountry) SortFile(kPrefixFileName, kRecordLength, 6, kCountryWidth, sorting);
  else SortFile(kPrefixFileName, kRecordLength, 1, kPrefixWidth, sorting);

  OpenPrefixFile();
  FigureProgress creating{20, p};
  EditorState& e = Editor();
  FillSearchFile(n, &creating, &e.Record);
  e.CurrentRecord = n;  // the record the fill read last
  creating.End();

  EndSearchReplacement();
  CloseSearchFile();
  ClosePrefixFile();
  EndLongOperation(op);
}

}  // namespace prefixedit
