// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting the records marked in the list (action 5): the prefixes of the
// kept records are read into memory, the prefix file is written anew
// without the marked records (streamed from the old file), and the search
// file is built again for the new record numbers.
#pragma once

#include <cstdint>

#include "prefixdb/prefix_file.h"

namespace prefixedit {

// Memory check, after the browser's title and help line: true when the
// deletion may start. When it may not, it shows its message, waits for a
// key and closes its message window; the browser then closes the prefix
// file and the background window and returns.
bool DeletionMayStart(int32_t recordCount);

// The deletion run, after the browser's ESC: the prefix file is open (file
// 1), Editor().RecordCount records, the background and list windows are
// still open, mark[n] != 0 for each marked record n (size record count + 1,
// element 0 unused). Counts the marks, asks, deletes; in every case closes
// the list and background windows and the prefix file and draws the menus'
// help line before it returns.
void DeleteMarked(prefixdb::MarkTable& mark);

}  // namespace prefixedit
