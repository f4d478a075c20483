// The actions of the main menu, by number, and the entry points of the
// units that carry them out. RunAction dispatches; the entry points below
// are filled in by their units.
#pragma once

#include <cstdint>

#include "prefixedit/prefix_file.h"

namespace prefixedit {

// 1 Edit, 2 Add, 3 All prefix data, 4 Sort on prefix, 5 Delete records,
// 6 Sort on country, 7 Calculate distance/angle, 8 Delete distance/angle,
// 9 Create search file. Other numbers do nothing.
void RunAction(int16_t action);

// Record editor: actions 1 and 2.
void EditPrefixData();
void AddPrefixData();
// Record form of "All prefix data" for Editor().CurrentRecord, called from
// the browser on ENTER with the prefix file open; closes the form's window
// before it returns and leaves the record's file contents in the record
// buffer.
void EditBrowsedRecord();

// Sort: key 1 on prefix (action 4), key 2 on country (action 6).
void SortPrefixFile(int16_t key);
// Distance/angle pass: mode 1 calculate (action 7), mode 2 clear (action 8).
void DistanceAnglePass(int16_t mode);
// Deletion run of action 5, after the browser's ESC: the prefix file is
// open (file 1), Editor().RecordCount records, the background and list
// windows are still open, mark[n] != 0 for each marked record n (size
// record count + 1, element 0 unused). Counts the marks, asks, deletes;
// in every case closes the list and background windows and the prefix file
// and draws " ^ESC^-Previous Menu " before it returns.
void DeleteMarked(MarkTable& mark);
// Memory check of action 5, after the browser's title and help line: true
// when the deletion may start. When it may not, it shows its message,
// waits for a key and closes its message window; the browser then closes
// the prefix file and the background window and returns.
bool DeletionMayStart(int32_t recordCount);

}  // namespace prefixedit
