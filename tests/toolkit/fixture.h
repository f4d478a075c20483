// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the toolkit tests: a cold machine with the toolkit
// initialised, and helpers to fill and compare the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/cp437.h"
#include "tests/support/picture.h"
#include "toolkit/screen.h"

namespace toolkit_test {

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetMachine();
    toolkit::InitToolkit();
  }
};

// Every cell a different character and attribute, so a wrong restore shows.
inline void FillPattern() {
  for (int r = 1; r <= platform::ScreenRows(); ++r)
    for (int c = 1; c <= platform::ScreenColumns(); ++c) {
      uint8_t* cell =
          platform::MemoryAt(platform::VideoSegment(), uint16_t(((r - 1) * platform::ScreenColumns() + (c - 1)) * 2));
      cell[0] = uint8_t('!' + (r * 7 + c) % 90);
      cell[1] = uint8_t((r * 3 + c) % 0x7F + 1);
    }
}

// The whole page, characters and attributes.
inline std::vector<uint8_t> Page() {
  size_t n = size_t(platform::ScreenRows()) * size_t(platform::ScreenColumns()) * 2;
  const uint8_t* p = platform::MemoryAt(platform::VideoSegment(), 0);
  return std::vector<uint8_t>(p, p + n);
}

inline std::string Cp437(const char* utf8) { return platform::Utf8ToCp437(utf8); }

// Golden screens: the picture of the screen and its comparison with
// pictures/<name>.txt beside the test.
using testsupport::ExpectPicture;
using testsupport::Picture;

}  // namespace toolkit_test
