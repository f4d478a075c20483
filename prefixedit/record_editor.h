// SPDX-License-Identifier: GPL-3.0-or-later
// The prefix record editor: one prefix record in a form of seven labelled
// fields. Edit looks a prefix up through the search file and overwrites the
// record in place; Add appends a new record and enters it into the search
// file; All prefix data edits the record the browser highlights. A record
// is written only when the user answers the save prompt (or presses F2 in
// Edit); Prefix of an existing record is never changed.
#pragma once

namespace prefixedit {

// Edit and Add prefix data: the whole editor run, from the background
// window to the closing of both files.
void EditPrefixData();
void AddPrefixData();
// Record form of "All prefix data" for Editor().CurrentRecord, called from
// the browser on ENTER with the prefix file open; closes the form's window
// before it returns and leaves the record's file contents in the record
// buffer.
void EditBrowsedRecord();

}  // namespace prefixedit
