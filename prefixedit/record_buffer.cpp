// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/record_buffer.h"

#include <algorithm>

#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/editor_state.h"

namespace prefixedit {

void GetPrefixRecord() {
  EditorState& e = Editor();
  e.Record = prefixdb::ReadPrefixRecord(e.CurrentRecord);
}

void PutPrefixRecord() {
  const EditorState& e = Editor();
  prefixdb::WritePrefixRecord(e.CurrentRecord, e.Record);
}

void AppendPrefixRecord() {
  EditorState& e = Editor();
  e.CurrentRecord = e.RecordCount + 1;
  PutPrefixRecord();
  CountPrefixRecords();
}

int32_t CountPrefixRecords() { return Editor().RecordCount = prefixdb::PrefixRecordCount(); }

std::string BufferImage() { return prefixdb::EncodeRecord(Editor().Record); }

void SetRecordFromImage(const std::string& image) { Editor().Record = prefixdb::DecodeRecord(image); }

void FindPrefix(const std::string& search) {
  EditorState& e = Editor();
  std::vector<std::array<char, 5>> prefixes;
  const std::vector<int32_t> found = prefixdb::FindPrefix(search, e.RecordCount, &prefixes);
  e.MatchCount = int16_t(found.size());
  std::copy(found.begin(), found.end(), e.MatchList.begin() + 1);
  std::copy(prefixes.begin(), prefixes.end(), e.MatchPrefix.begin() + 1);
}

}  // namespace prefixedit
