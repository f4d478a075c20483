// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: lookups and appends on any search file. The first byte picks
// the search text; the rest is "meridan.pri". Every walk ends, the match
// list stays within its 500 entries and names records of the prefix file,
// and an append leaves the new entry findable.
//
// Files of up to 1000 nodes: the 677 bucket heads and room for long and
// looping chains (a lookup reads each node at most once, so a looping
// chain costs no more than the file).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/file_run.h"
#include "fuzz/scratch.h"
#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"

namespace {

constexpr size_t kMaxNodes = 1000;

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
  using namespace prefixdb;
  if (size > 1 + 14 * kMaxNodes) return 0;
  EnterScratch();
  const char* searches[] = {"PA3XYZ", "K", "", "3A", "PA", "D", "pa", "ZZ9ZZ"};
  const std::string search = size ? searches[data[0] % 8] : "PA";
  {
    const int fd = ::open("meridan.pri", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    if (size > 1 && ::write(fd, data + 1, size - 1) != ssize_t(size - 1)) std::abort();
    ::close(fd);
  }
  fuzzsupport::RunOnFiles([&] {
    OpenPrefixFile();
    const int32_t records = PrefixRecordCount();
    OpenSearchFile();
    const std::vector<int32_t> matches = FindPrefix(search, records);
    if (matches.size() > size_t(kMaxMatches)) __builtin_trap();
    for (const int32_t r : matches)
      if (r < 1 || r > records) __builtin_trap();

    const int32_t before = SearchNodeCount();
    AddToSearchFile("PA3", 5);
    if (SearchNodeCount() <= before && before >= kBucketCount) __builtin_trap();
    const std::vector<int32_t> again = FindPrefix("PA3", records);
    const bool found = std::find(again.begin(), again.end(), 5) != again.end();
    if (!found && again.size() < size_t(kMaxMatches)) __builtin_trap();
    CloseSearchFile();
    ClosePrefixFile();
  });
  return 0;
}
