// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's record buffer, current record, record count and match list
// (editor_state.h) against the prefix and search files.
#pragma once

#include <cstdint>
#include <string>

namespace prefixedit {

// Reads record Editor().CurrentRecord into the record buffer.
void GetPrefixRecord();
// Writes the record buffer as record Editor().CurrentRecord.
void PutPrefixRecord();
// Appends the record buffer as record RecordCount + 1 (the current record
// then) and recounts. Does not touch the search file (callers add the
// entry themselves).
void AppendPrefixRecord();
// Sets Editor().RecordCount from the open prefix file and returns it.
int32_t CountPrefixRecords();

// The record buffer as one 46-byte image, exactly as after GetPrefixRecord;
// and back.
std::string BufferImage();
void SetRecordFromImage(const std::string& image);

// Replaces the match list (MatchCount, MatchList) by the records the
// search file lists for search, among the RecordCount records of the
// prefix file.
void FindPrefix(const std::string& search);

}  // namespace prefixedit
