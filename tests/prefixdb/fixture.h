// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the prefix-list file tests: no files open, no faults,
// no error handler, a cold machine, and a private current directory, so
// "meridan.prf" and "meridan.pri" of one test never meet another's. No
// screen: the files show nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/frontend.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "prefixdb/progress.h"
#include "prefixdb/sort.h"
#include "prefixdb/sort_testing.h"
#include "tests/support/record_image.h"
#include "tests/support/scratch_dir.h"

namespace prefixdb_test {

class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    dos::CloseAll();
    dos::ClearFaults();
    platform::DisarmErrorHandler();
    platform::AttachFrontEnd(nullptr);
    platform::ResetMachine();
    prefixdb::SetSortWindowBytes(prefixdb::kSortWindowBytes);
  }
  testsupport::ScratchDir scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

using testsupport::ReadFile;
using testsupport::WriteFile;

// What a pass told its progress, in order: "begin N", each step's number,
// "end".
class RecordedProgress final : public prefixdb::Progress {
 public:
  void Begin(int32_t steps) override { told.push_back("begin " + std::to_string(steps)); }
  void Step(int32_t done) override { told.push_back(std::to_string(done)); }
  void End() override { told.push_back("end"); }
  std::vector<std::string> told;
};

// "begin N", 1..N, "end": a pass that told every step in order.
inline std::vector<std::string> EveryStep(int32_t steps) {
  std::vector<std::string> told{"begin " + std::to_string(steps)};
  for (int32_t i = 1; i <= steps; ++i) told.push_back(std::to_string(i));
  told.push_back("end");
  return told;
}

using testsupport::RecordImage;

// A prefix file of records with the given prefixes (country "C<n>").
inline void WritePrefixFile(const std::vector<std::string>& prefixes) {
  std::string bytes;
  for (size_t i = 0; i < prefixes.size(); ++i)
    bytes += RecordImage(prefixes[i], "C" + std::to_string(i + 1), "EU-14", "27", "", "", "JO22");
  WriteFile("meridan.prf", bytes);
}

// Node n (from 1) of a search-file image.
inline std::string NodeAt(const std::string& file, int n) { return file.substr(size_t(n - 1) * 14, 14); }
inline std::string EmptyNode() { return std::string("N     ") + std::string(8, '\0'); }
inline std::string EntryNode(const std::string& prefix, int32_t next, int32_t record) {
  std::string s = "J" + prefix;
  s.resize(6, ' ');
  for (int32_t v : {next, record})
    for (int i = 0; i < 4; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace prefixdb_test
