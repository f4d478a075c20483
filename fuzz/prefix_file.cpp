// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the prefix file routines on any "meridan.prf". Each record
// reads back as its 46 bytes (a partial last record padded with blanks),
// writing a record back leaves the file as it was, and an append neither
// cuts off nor shifts a byte that was there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/file_run.h"
#include "fuzz/scratch.h"
#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"

namespace {

std::string Contents() {
  std::ifstream in("meridan.prf", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepPathsAcrossChdir(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace prefixdb;
  if (size > 46 * 4096) return 0;
  fuzzsupport::EnterScratch();
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream prf("meridan.prf", std::ios::binary | std::ios::trunc);
    prf << input;
  }
  fuzzsupport::RunOnFiles([&] {
    OpenPrefixFile();
    const int32_t count = PrefixRecordCount();
    if (int64_t(count) * 46 > int64_t(size) + 23 || int64_t(count) * 46 < int64_t(size) - 23) __builtin_trap();
    for (int32_t n = 1; n <= count; ++n) {
      const PrefixRecord record = ReadPrefixRecord(n);
      std::string expected = input.substr(std::min(size, size_t(n - 1) * 46), 46);
      expected.resize(46, ' ');
      if (EncodeRecord(record) != expected) __builtin_trap();
      // Fields back as they came: the file does not change.
      if (size_t(n) * 46 <= size) WritePrefixRecord(n, record);
    }
    ClosePrefixFile();  // the file layer's cache goes to disk
    if (Contents() != input) __builtin_trap();

    OpenPrefixFile();
    PrefixRecord added;
    added.Prefix = "PA";
    added.Country = "Netherlands";
    WritePrefixRecord(PrefixRecordCount() + 1, added);
    ClosePrefixFile();
    const std::string after = Contents();
    const size_t kept = std::min(size, size_t(count) * 46);
    if (after.compare(0, kept, input, 0, kept) != 0) __builtin_trap();
    if (after.size() != size_t(count + 1) * 46) __builtin_trap();
    if (size > size_t(count) * 46 + 46) __builtin_trap();
  });
  return 0;
}
