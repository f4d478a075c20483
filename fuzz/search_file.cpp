// Fuzz target: lookups and appends on any search file. The first byte picks
// the search text; the rest is "meridan.pri". Every walk ends, the match
// list stays within its 500 entries and names records of the prefix file,
// and an append leaves the new entry findable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/prefix_file.h"
#include "prefixedit/search_file.h"

namespace {

void EnterScratch() {
  static bool done = false;
  if (done) return;
  char dir[] = "/tmp/mrdn_fuzz_pri_XXXXXX";
  if (!::mkdtemp(dir) || ::chdir(dir) != 0) std::abort();
  // Twelve prefix records: PA, PA0, K, 3A, ...
  std::ofstream prf("meridan.prf", std::ios::binary);
  for (const char* p : {"PA", "PA0", "K", "3A", "PA3", "W", "KH6", "DL", "D", "     ", "pa", "ZZ9"}) {
    std::string image(46, ' ');
    image.replace(0, std::string(p).size(), p);
    prf << image;
  }
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace prefixedit;
  if (size > 1 << 20) return 0;
  EnterScratch();
  const char* searches[] = {"PA3XYZ", "K", "", "3A", "PA", "D", "pa", "ZZ9ZZ"};
  const std::string search = size ? searches[data[0] % 8] : "PA";
  {
    std::ofstream pri("meridan.pri", std::ios::binary | std::ios::trunc);
    if (size > 1) pri.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  }
  ResetEditorState();
  dos::CloseAll();
  platform::ArmErrorHandler([](int, int) { return false; });
  try {
    OpenPrefixFile();
    CountPrefixRecords();
    OpenSearchFile();
    EditorState& e = Editor();
    e.MatchCount = 0;
    FindPrefix(search);
    if (e.MatchCount < 0 || e.MatchCount > kMaxMatches) __builtin_trap();
    for (int i = 1; i <= e.MatchCount; ++i)
      if (e.MatchList[size_t(i)] < 1 || e.MatchList[size_t(i)] > e.RecordCount) __builtin_trap();

    const int32_t before = SearchNodeCount();
    AddToSearchFile("PA3", 5);
    if (SearchNodeCount() <= before && before >= kBucketCount) __builtin_trap();
    e.MatchCount = 0;
    FindPrefix("PA3");
    bool found = false;
    for (int i = 1; i <= e.MatchCount; ++i) found = found || e.MatchList[size_t(i)] == 5;
    if (!found && e.MatchCount < kMaxMatches) __builtin_trap();
    CloseSearchFile();
    ClosePrefixFile();
  } catch (const platform::ProgramEnd&) {
  }
  platform::DisarmErrorHandler();
  dos::CloseAll();
  return 0;
}
