#include "prefixedit/sort.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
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

// What the steps of one SortFile run share: its file number and percentage
// divisor, and the record layout it was given.
struct SortRun {
  int file = 0;
  float pct = 1.0f;
  int32_t recordLength = 0;
  int32_t keyStart = 1;
  int32_t keyLength = 0;
  std::vector<char> record;  // one record as read for a comparison
  std::vector<char> first, second;  // the two records of an exchange
};
SortRun g_run;

// Reads record k into the comparison buffer and compares its key with the
// pivot, byte by byte as unsigned values.
int CompareWithPivot(int32_t k, const std::string& pivot) {
  SortRun& s = g_run;
  RT(dos::ReadAt(s.file, int64_t(k) * s.recordLength, s.record.data(), size_t(s.recordLength)));
  return std::memcmp(s.record.data() + (s.keyStart - 1), pivot.data(), size_t(s.keyLength));
}

// Hoare-style partition of lo..hi around the middle record's key; returns
// the two halves still to sort through i and j.
void Partition(int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
  ProgressFigure(19, lo, g_run.pct);
  i = lo;
  j = hi;
  const std::string pivot = ReadSortKey(int32_t((int64_t(lo) + hi) / 2));
  do {
    while (CompareWithPivot(i, pivot) < 0 && i < hi) ++i;
    while (CompareWithPivot(j, pivot) > 0 && j > lo) --j;
    if (i <= j) {
      SwapRecords(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
}

// Removes the scratch copy when a sort is abandoned (Stop in the error
// report ends the program by unwinding through here).
struct ScratchGuard {
  std::string name;
  int file;
  bool done = false;
  ~ScratchGuard() {
    if (done) return;
    try {
      dos::Close(file);
      dos::Kill(name);
    } catch (...) {
    }
  }
};

}  // namespace

std::string ReadSortKey(int32_t k) {
  SortRun& s = g_run;
  RT(dos::ReadAt(s.file, int64_t(k) * s.recordLength, s.record.data(), size_t(s.recordLength)));
  return std::string(s.record.data() + (s.keyStart - 1), size_t(s.keyLength));
}

void SwapRecords(int32_t i, int32_t j) {
  SortRun& s = g_run;
  const size_t len = size_t(s.recordLength);
  const int64_t at = int64_t(i) * s.recordLength, bt = int64_t(j) * s.recordLength;
  RT(dos::ReadAt(s.file, at, s.first.data(), len));
  RT(dos::ReadAt(s.file, bt, s.second.data(), len));
  RT(dos::WriteAt(s.file, at, s.second.data(), len));
  RT(dos::WriteAt(s.file, bt, s.first.data(), len));
}

void QuickSortRange(int32_t lo, int32_t hi) {
  // The left half is sorted first, then the right half, exactly as two
  // recursive calls would; the right halves wait on a list on the heap, so
  // a file in the worst order for this pivot cannot exhaust the stack.
  std::vector<std::pair<int32_t, int32_t>> pending;
  pending.emplace_back(lo, hi);
  while (!pending.empty()) {
    auto [l, h] = pending.back();
    pending.pop_back();
    for (;;) {
      int32_t i, j;
      Partition(l, h, i, j);
      const bool left = l < j, right = i < h;
      if (right) pending.emplace_back(i, h);
      if (!left) break;
      h = j;
    }
  }
}

void SortFile(const std::string& fileName, int16_t recordLength, int16_t keyStart,
              int16_t keyLength) {
  const std::string scratch = ScratchNameBeside(fileName);
  // The copy: the old file is only read.
  const int source = RT(FreeFileNumber());
  RT(dos::Open(fileName, dos::Mode::BinaryRead, source));
  const int file = RT(FreeFileNumber());
  OpenEmptied(scratch, file);
  ScratchGuard guard{scratch, file};
  {
    const int64_t length = RT(dos::Length(source));
    std::vector<char> block(size_t(1) << 16);
    for (int64_t at = 0; at < length;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), length - at));
      RT(dos::ReadAt(source, at, block.data(), n));
      RT(dos::WriteAt(file, at, block.data(), n));
      at += int64_t(n);
    }
    RT(dos::Close(source));
  }

  SortRun& s = g_run;
  s.file = file;
  s.recordLength = recordLength;
  s.keyStart = keyStart;
  s.keyLength = keyLength;
  s.record.assign(size_t(recordLength), ' ');
  s.first.assign(size_t(recordLength), ' ');
  s.second.assign(size_t(recordLength), ' ');
  const int32_t count = int32_t(RT(dos::Length(file)) / recordLength);
  s.pct = float(count) / 100.0f;
  if (count > 0) QuickSortRange(0, count - 1);
  PrintProgressDone(19);
  CommitAndReplace(file, scratch, fileName);
  guard.done = true;
}

void SortPrefixFile(int16_t key) {
  EditorState& e = Editor();
  const bool onCountry = key == 2;
  OpenPrefixFile();
  OpenSearchFile();
  const int32_t n = CountPrefixRecords();
  const float p = float(RT(dos::Length(kPrefixFileNumber))) / 46.0f / 100.0f;
  if (n == 0) {
    CloseSearchFile();
    ClosePrefixFile();
    return;
  }
  toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
  toolkit::WindowTitle(2, " Sort prefix file ", 0x1F);

  toolkit::OpenWindow(20, 20, 3, 41, 0x4F, 1, 2);
  toolkit::PrintAt(21, 22, "This'll take a while, Continue? (y/N)", 0x4F);
  toolkit::HelpLine(25, kContinueHelp, 0x70, 0x74);
  const std::string answer = toolkit::WaitKey();
  toolkit::CloseWindow();
  if (!AnswerIsYes(answer)) {
    toolkit::HelpLine(25, kMenuHelp, 0x70, 0x74);
    toolkit::CloseWindow();
    CloseSearchFile();
    ClosePrefixFile();
    return;
  }

  toolkit::HelpLine(25, " ", 0x70, 0x74);
  toolkit::OpenWindow(17, 23, 5, 34, 0x4F, 1, 2);
  toolkit::WindowTitle(2, onCountry ? " Sort on Country " : " Sort on Prefix ", 0x47);
  toolkit::PrintAt(18, 25, "Clearing searchfile   :      %", 0x4F);
  toolkit::PrintAt(19, 25, "Sorting prefixfile    :      %", 0x4F);
  toolkit::PrintAt(20, 25, "Creating searchfile   :      %", 0x4F);
  e.TextAttr = 0x47;

  if (SearchNodeCount() != 0) {
    CloseSearchFile();
    RT(dos::Kill(kSearchFileName));
    OpenSearchFile();
  }
  ClearSearchFile(3);

  ClosePrefixFile();
  if (onCountry)
    SortFile(kPrefixFileName, kRecordLength, 6, kCountryWidth);
  else
    SortFile(kPrefixFileName, kRecordLength, 1, kPrefixWidth);

  OpenPrefixFile();
  BeginSearchRebuild();
  for (int32_t r = 1; r <= n; ++r) {
    e.CurrentRecord = r;
    GetPrefixRecord();
    AddToSearchRebuild(e.Prefix, r);
    ProgressFigure(20, r, p);
  }
  EndSearchRebuild();
  PrintProgressDone(20);

  CloseSearchFile();
  ClosePrefixFile();
  toolkit::WindowTitle(5, " Press any key... ", 0x47);
  toolkit::WaitKey();
  toolkit::CloseWindow();
  toolkit::CloseWindow();
  toolkit::HelpLine(25, kMenuHelp, 0x70, 0x74);
}

}  // namespace prefixedit
