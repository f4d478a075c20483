// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/prefix_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/progress.h"
#include "prefixdb/scratch_file.h"

namespace prefixdb {

const char* const kPrefixFileName = "meridan.prf";

namespace {

// The fields lie back to back and fill the record.
constexpr bool FieldsFillTheRecord() {
  int at = 0;
  for (const RecordField& f : kRecordFields) {
    if (f.Offset != at) return false;
    at += f.Width;
  }
  return at == kRecordLength;
}
static_assert(FieldsFillTheRecord());

// A value in a field of its width: padded with blanks on the side the
// field's justification leaves free; a longer value keeps its first width
// characters, whichever side it is justified to.
void Justify(char* out, const std::string& value, int width, bool right) {
  std::memset(out, ' ', size_t(width));
  size_t n = std::min(value.size(), size_t(width));
  if (right) std::memcpy(out + (size_t(width) - n), value.data(), n);
  else std::memcpy(out, value.data(), n);
}

void ToImage(const PrefixRecord& record, char* image) {
  for (const RecordField& f : kRecordFields) Justify(image + f.Offset, record.*(f.Member), f.Width, f.Right);
}

PrefixRecord FromImage(const char* image) {
  PrefixRecord record;
  for (const RecordField& f : kRecordFields) (record.*(f.Member)).assign(image + f.Offset, size_t(f.Width));
  return record;
}

}  // namespace

void OpenPrefixFile() { RT(dos::Open(kPrefixFileName, dos::Mode::Random, kPrefixFileNumber, kRecordLength)); }

void OpenPrefixFileToRead() { RT(dos::Open(kPrefixFileName, dos::Mode::Snapshot, kPrefixFileNumber, kRecordLength)); }

PrefixRecord ReadPrefixRecord(int32_t number) {
  char image[kRecordLength];
  RT(dos::GetRecord(kPrefixFileNumber, number, image));
  return FromImage(image);
}

void WritePrefixRecord(int32_t number, const PrefixRecord& fields) {
  char image[kRecordLength];
  ToImage(fields, image);
  const int64_t record = number;
  // A partial last record that this write leaves behind is completed with
  // blanks first, so the gap does not fill with zero bytes and the
  // partial record keeps reading back as its bytes followed by blanks.
  const int64_t length = RT(dos::Length(kPrefixFileNumber));
  const int64_t partial = length / kRecordLength + 1;
  if (length % kRecordLength != 0 && record > partial) {
    char tail[kRecordLength];
    RT(dos::GetRecord(kPrefixFileNumber, partial, tail));
    RT(dos::PutRecord(kPrefixFileNumber, partial, tail));
  }
  RT(dos::PutRecord(kPrefixFileNumber, record, image));
}

void ClosePrefixFile() { RT(dos::Close(kPrefixFileNumber)); }

int32_t PrefixRecordCount() {
  const int64_t length = RT(dos::Length(kPrefixFileNumber));
  // Rounded to the nearest whole number, a half to the even one: a partial
  // last record counts as a record from just over half a record on.
  return int32_t(std::llrint(double(length) / kRecordLength));
}

std::string EncodeRecord(const PrefixRecord& record) {
  char image[kRecordLength];
  ToImage(record, image);
  return std::string(image, kRecordLength);
}

PrefixRecord DecodeRecord(std::string_view image) {
  char bytes[kRecordLength];
  std::memset(bytes, ' ', sizeof bytes);
  std::memcpy(bytes, image.data(), std::min(image.size(), sizeof bytes));
  return FromImage(bytes);
}

void ReadPrefixRecords(int32_t first, int32_t count, char* images) {
  const int64_t offset = int64_t(first - 1) * kRecordLength;
  const size_t bytes = size_t(count) * kRecordLength;
  const int64_t length = RT(dos::Length(kPrefixFileNumber));
  const size_t onFile = size_t(std::clamp<int64_t>(length - offset, 0, int64_t(bytes)));
  RT(dos::ReadAt(kPrefixFileNumber, offset, images, onFile));
  std::memset(images + onFile, ' ', bytes - onFile);
}

namespace {

// Records a deletion run reads at a time: the file layer's cost per
// statement is shared by the run.
constexpr int32_t kReadRun = 8;

bool Marked(const MarkTable& mark, int32_t n) { return size_t(n) < mark.size() && mark[size_t(n)] != 0; }

}  // namespace

namespace {

// Records 1..count of the open file 1 in record order, the prefixes of the
// ones mark keeps into table when given.
void ReadInOrder(int32_t count, const MarkTable& mark, PrefixTable* table, Progress& progress, PrefixRecord* last) {
  if (table != nullptr) table->clear();
  progress.Begin(count);
  char run[kReadRun * kRecordLength];
  for (int32_t first = 1; first <= count; first += kReadRun) {
    const int32_t records = std::min(kReadRun, count - first + 1);
    ReadPrefixRecords(first, records, run);
    for (int32_t i = 0; i < records; ++i) {
      if (table != nullptr && !Marked(mark, first + i)) {
        std::array<char, 5> prefix;
        std::memcpy(prefix.data(), run + size_t(i) * kRecordLength, prefix.size());
        table->push_back(prefix);
      }
      progress.Step(first + i);
    }
    if (last != nullptr && first + records > count) *last = FromImage(run + size_t(records - 1) * kRecordLength);
  }
  progress.End();
}

}  // namespace

void LoadPrefixTable(int32_t count, const MarkTable& mark, PrefixTable& table, Progress& progress,
                     PrefixRecord* last) {
  ReadInOrder(count, mark, &table, progress, last);
}

void LoadPrefixFile(int32_t count, Progress& progress, PrefixRecord* last) {
  ReadInOrder(count, {}, nullptr, progress, last);
}

void RewritePrefixFile(int32_t count, const MarkTable& mark, int32_t marked, Progress& progress) {
  // The kept records go to a scratch file beside the prefix file, which
  // replaces it in one rename once they are on disk: the old file stays
  // whole until then, whatever stops the run. They are read from the old
  // file as they are written, a few at a time, so the run holds no more
  // of them than that.
  const std::string scratch = ScratchNameBeside(kPrefixFileName);
  const int copy = FreeFileNumber();
  OpenEmptied(scratch, copy, kRecordLength);
  progress.Begin(count - marked);
  int32_t w = 1;
  char run[kReadRun * kRecordLength];
  for (int32_t first = 1; first <= count; first += kReadRun) {
    const int32_t records = std::min(kReadRun, count - first + 1);
    ReadPrefixRecords(first, records, run);
    for (int32_t i = 0; i < records; ++i) {
      if (Marked(mark, first + i)) continue;
      RT(dos::PutRecord(copy, w, run + size_t(i) * kRecordLength));
      progress.Step(w);
      ++w;
    }
  }
  progress.End();
  RT(dos::Close(kPrefixFileNumber));
  CommitAndReplace(copy, scratch, kPrefixFileName);
}

}  // namespace prefixdb
