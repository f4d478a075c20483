// SPDX-License-Identifier: GPL-3.0-or-later
// Golden screens: the screen as readable text, compared with a picture
// stored in the "pictures" folder beside the test file that asks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/machine/headless.h"
#include "platform/machine/machine.h"

namespace testsupport {

// The text of the page, then one letter per cell for its attribute with a
// legend of the letters used.
inline std::string Picture() {
  std::string out = platform::ScreenText();
  std::map<uint8_t, char> letters;
  std::string grid;
  for (int r = 1; r <= platform::ScreenRows(); ++r) {
    for (int c = 1; c <= platform::ScreenColumns(); ++c) {
      uint8_t a = platform::AttrAt(r, c);
      auto it = letters.find(a);
      if (it == letters.end()) it = letters.emplace(a, char('a' + letters.size())).first;
      grid += it->second;
    }
    grid += '\n';
  }
  out += "attributes:";
  char buf[16];
  for (auto [attr, letter] : letters) {
    std::snprintf(buf, sizeof buf, " %c=%02X", letter, attr);
    out += buf;
  }
  out += '\n';
  return out + grid;
}

// Compares the screen with pictures/<name>.txt beside the calling test.
// MRDN_UPDATE_PICTURES=1 writes the picture instead (then look at it before
// committing).
// (__builtin_FILE as the default names the caller's file, in both compilers.)
inline void ExpectPicture(const std::string& name, const char* callerFile = __builtin_FILE()) {
  const std::string now = Picture();
  const auto path = std::filesystem::path(callerFile).parent_path() / "pictures" / (name + ".txt");
  if (std::getenv("MRDN_UPDATE_PICTURES")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << now;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no picture " << path << "; the screen is:\n" << now;
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), now) << "picture " << name;
}

}  // namespace testsupport
