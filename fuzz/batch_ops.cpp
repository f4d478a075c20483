// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the long operations over the prefix file, run headless on a
// damaged prefix file and a damaged search file, as the menu starts them.
// Input: operation byte, option byte, two bytes of prefix-file length, the
// prefix file, then the search file (for a deletion: one mark byte per
// record). Each run ends (done, or stopped at a run-time error) and leaves
//   sort      the same records, in key order;
//   delete    the unmarked records, in their order;
//   pass      every byte but distance and heading as it was, those blank
//             (clear) or right-aligned figures (calculate);
// and, after a sort, a deletion or a rebuild, a search file in which every
// record is found under its own prefix.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixdb/sort.h"
#include "prefixdb/sort_testing.h"
#include "prefixedit/actions.h"
#include "prefixedit/create_searchfile.h"
#include "prefixedit/delete_marked.h"
#include "prefixedit/distance_pass.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_buffer.h"
#include "prefixedit/sort_command.h"
#include "toolkit/screen.h"

namespace {

using namespace prefixedit;
using namespace prefixdb;

constexpr size_t kRecord = 46;
constexpr size_t kMaxRecords = 200;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

std::string ReadAll(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The records as the program counts them: the length over 46, rounded
// (half to even); a partial last record padded with blanks.
std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> out;
  const int64_t count = std::llrint(double(bytes.size()) / double(kRecord));
  for (int64_t n = 0; n < count; ++n) {
    std::string r = bytes.substr(std::min(bytes.size(), size_t(n) * kRecord), kRecord);
    r.resize(kRecord, ' ');
    out.push_back(r);
  }
  return out;
}

// Every record is found under its own prefix (where the match list has room).
void ExpectFindable(const std::vector<std::string>& records) {
  OpenPrefixFile();
  CountPrefixRecords();
  OpenSearchFile();
  EditorState& e = Editor();
  for (size_t r = 0; r < records.size(); ++r) {
    std::string prefix = records[r].substr(0, 5);
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    if (prefix.empty()) continue;  // a blank prefix is no search text
    e.MatchCount = 0;
    FindPrefix(prefix);
    bool found = false;
    for (int i = 1; i <= e.MatchCount; ++i) found = found || e.MatchList[size_t(i)] == int32_t(r + 1);
    Require(found || e.MatchCount == kMaxMatches);
  }
  CloseSearchFile();
  ClosePrefixFile();
}

bool Figure(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  for (; i < field.size(); ++i)
    if (field[i] < '0' || field[i] > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepPathsAcrossChdir(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int op = data[0] % 6;
  const uint8_t option = data[1];
  const size_t prfLength = std::min(size_t(data[2] | (data[3] << 8)), size - 4);
  if (prfLength > kMaxRecords * kRecord || size - 4 - prfLength > 14 * 1200) return 0;
  const std::string prf(reinterpret_cast<const char*>(data + 4), prfLength);
  const std::string rest(reinterpret_cast<const char*>(data + 4 + prfLength), size - 4 - prfLength);

  static const bool once = [] {
    fuzzsupport::EnterScratch();
    ::setenv("MERIDAN_FREEMEM", "100000000", 1);
    return true;
  }();
  (void)once;
  fuzzsupport::PutFile("meridan.prf", prf);
  fuzzsupport::PutFile("meridan.pri", op == 2 ? std::string_view() : std::string_view(rest));
  if (option & 0x80) fuzzsupport::PutFile("meridan.$$$", "left over");
  platform::ResetMachine();
  toolkit::InitToolkit();
  ResetEditorState();
  dos::CloseAll();
  dos::ClearFaults();
  SetSortWindowBytes(option & 1 ? 0 : kSortWindowBytes);
  static const char* const kOwn[] = {"JO22  ", "FN31PR", "", "ZZ99", "AA00AA", "RR99XX", "JO2", "jo22"};
  common::Common().Station[common::kOwnLocatorField - 1] = kOwn[(option >> 1) % 8];

  const std::vector<std::string> before = Records(prf);
  MarkTable marks(before.size() + 1, 0);
  for (size_t n = 1; n <= before.size() && n <= rest.size(); ++n) marks[n] = uint8_t(rest[n - 1]) & 1;
  MarkTable mark = marks;  // the deletion may take the table over

  platform::HeadlessFrontEnd fe({platform::key::Char('y'), platform::key::Char(' '), platform::key::Char(' ')});
  platform::ArmErrorHandler([](int, int) { return false; });  // Stop at the first error
  bool stopped = false;
  const int code = platform::RunHeadless(
      [&] {
        try {
          switch (op) {
            case 0: SortPrefixFile(prefixedit::SortKey::Prefix); break;
            case 1: SortPrefixFile(prefixedit::SortKey::Country); break;
            case 2:
              toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
              toolkit::OpenWindow(3, 2, 21, 78, 0x1F, 1, 0);
              OpenPrefixFile();
              CountPrefixRecords();
              DeleteMarked(mark);
              break;
            case 3: DistanceAnglePass(prefixedit::PassMode::Calculate); break;
            case 4: DistanceAnglePass(prefixedit::PassMode::Clear); break;
            case 5: CreateSearchFileCommand(); break;
          }
        } catch (const platform::ProgramEnd&) {
          stopped = true;
        }
        return 0;
      },
      fe);
  dos::CloseAll();
  if (stopped || code != 0) {
    platform::DisarmErrorHandler();
    return 0;
  }

  const std::string afterBytes = ReadAll("meridan.prf");
  const std::vector<std::string> after = Records(afterBytes);
  switch (op) {
    case 0:
    case 1: {
      const size_t start = op == 0 ? 0 : 5, length = op == 0 ? 5 : 20;
      std::vector<std::string> a = after, b = before;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      Require(a == b);
      // The sort orders the whole records; a partial last one that the
      // editor counts (23 bytes or more) stays where it is.
      const size_t whole = std::min(after.size(), prf.size() / kRecord);
      for (size_t i = 1; i < whole; ++i) Require(after[i - 1].compare(start, length, after[i], start, length) <= 0);
      break;
    }
    case 2: {
      std::vector<std::string> kept;
      for (size_t n = 1; n <= before.size(); ++n)
        if (!marks[n]) kept.push_back(before[n - 1]);
      Require(after == kept);
      break;
    }
    case 3:
    case 4:
      Require(after.size() == before.size());
      for (size_t n = 0; n < after.size(); ++n) {
        Require(after[n].compare(0, 32, before[n], 0, 32) == 0 && after[n].compare(40, 6, before[n], 40, 6) == 0);
        const std::string_view figures = std::string_view(after[n]).substr(32, 8);
        if (op == 4) Require(figures == "        ");
        else Require(Figure(figures.substr(0, 3)) && Figure(figures.substr(3, 5)));
      }
      break;
  }
  // With no record marked, a deletion asks nothing and leaves the search
  // file alone.
  const bool deleted = op == 2 && std::find(marks.begin(), marks.end(), 1) != marks.end();
  if ((op < 2 || op == 5 || deleted) && !before.empty()) ExpectFindable(after);
  dos::CloseAll();
  platform::DisarmErrorHandler();
  return 0;
}
