// Fuzz target: lookups and appends on any search file. The first byte picks
// the search text; the rest is "meridan.pri". Every walk ends, the match
// list stays within its 500 entries and names records of the prefix file,
// and an append leaves the new entry findable.
//
// Files of up to 1000 nodes: the 677 bucket heads and room for long and
// looping chains. Inputs whose chains, walked from every head, would take
// more than twice the node count are passed over: that is the
// known cost of a first lookup on a file of looping chains (each loop
// walked to the step limit, for each of 677 heads), which made such an
// input run for a second and the whole target crawl at 50 runs a second.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/scratch.h"
#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/prefix_file.h"
#include "prefixedit/search_file.h"

namespace {

constexpr size_t kMaxNodes = 1000;

// Steps of the walks a first lookup takes over these file bytes.
int64_t WalkSteps(const uint8_t* file, size_t size) {
  const int32_t nodes = int32_t((size + 7) / 14);  // as SearchNodeCount rounds
  auto next = [&](int32_t node) {
    const size_t at = size_t(node - 1) * 14 + 6;
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t(at + i < size ? file[at + i] : 0) << (8 * i);
    return int32_t(v);
  };
  int64_t total = 0;
  for (int32_t b = 1; b <= prefixedit::kBucketCount; ++b) {
    int32_t node = b;
    for (int32_t steps = 0; node >= 1 && node <= nodes && steps < nodes; ++steps, ++total) {
      const int32_t n = next(node);
      if (n == 0) break;
      node = n;
    }
  }
  return total;
}

void EnterScratch() {
  static bool done = false;
  if (done) return;
  fuzzsupport::EnterScratch();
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepPathsAcrossChdir(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace prefixedit;
  if (size > 1 + 14 * kMaxNodes) return 0;
  if (size > 1 && WalkSteps(data + 1, size - 1) > 2 * int64_t(kMaxNodes)) return 0;
  EnterScratch();
  const char* searches[] = {"PA3XYZ", "K", "", "3A", "PA", "D", "pa", "ZZ9ZZ"};
  const std::string search = size ? searches[data[0] % 8] : "PA";
  {
    const int fd = ::open("meridan.pri", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    if (size > 1 && ::write(fd, data + 1, size - 1) != ssize_t(size - 1)) std::abort();
    ::close(fd);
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
