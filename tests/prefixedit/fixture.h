// Shared set-up of the prefix-list editor tests: a cold machine with the
// toolkit initialised, a fresh editor state, and a private current
// directory, so "meridan.prf" and "meridan.pri" of one test never meet
// another's.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runerror.h"
#include "prefixedit/editor_state.h"
#include "tests/support/reset.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

namespace prefixedit_test {

class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetEverything();
    toolkit::InitToolkit();
    prefixedit::ResetEditorState();
  }
  void TearDown() override { testsupport::ResetEverything(); }
  testsupport::ScratchDir scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

using testsupport::ReadFile;
using testsupport::WriteFile;

// A 46-byte record image from its seven fields, each given at full width.
inline std::string Image(const std::string& prefix, const std::string& country = "",
                         const std::string& cq = "", const std::string& itu = "",
                         const std::string& az = "", const std::string& dist = "",
                         const std::string& loc = "") {
  auto left = [](std::string s, size_t w) { s.resize(w, ' '); return s; };
  auto right = [](const std::string& s, size_t w) { return std::string(w - s.size(), ' ') + s; };
  return left(prefix, 5) + left(country, 20) + left(cq, 5) + right(itu, 2) + right(az, 3) +
         right(dist, 5) + left(loc, 6);
}

// A prefix file of records with the given prefixes (country "C<n>").
inline void WritePrefixFile(const std::vector<std::string>& prefixes) {
  std::string bytes;
  for (size_t i = 0; i < prefixes.size(); ++i)
    bytes += Image(prefixes[i], "C" + std::to_string(i + 1), "EU-14", "27", "", "", "JO22");
  WriteFile("meridan.prf", bytes);
}

// Node n (from 1) of a search-file image.
inline std::string NodeAt(const std::string& file, int n) {
  return file.substr(size_t(n - 1) * 14, 14);
}
inline std::string EmptyNode() { return std::string("N     ") + std::string(8, '\0'); }
inline std::string EntryNode(const std::string& prefix, int32_t next, int32_t record) {
  std::string s = "J" + prefix;
  s.resize(6, ' ');
  for (int32_t v : {next, record})
    for (int i = 0; i < 4; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace prefixedit_test
