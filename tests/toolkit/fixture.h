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

#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/machine.h"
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
      uint8_t* cell = platform::MemoryAt(platform::VideoSegment(),
                                         uint16_t(((r - 1) * platform::ScreenColumns() + (c - 1)) * 2));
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

// A readable picture of the screen: the text, then one letter per cell for
// its attribute with a legend of the letters used.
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

inline std::filesystem::path PicturePath(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "pictures" / (name + ".txt");
}

// Compares the screen with a stored picture. MRDN_UPDATE_PICTURES=1 writes
// the picture instead (then look at it before committing).
inline void ExpectPicture(const std::string& name) {
  std::string now = Picture();
  auto path = PicturePath(name);
  if (std::getenv("MRDN_UPDATE_PICTURES")) {
    std::ofstream(path, std::ios::binary) << now;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no picture " << path << "; the screen is:\n" << now;
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), now) << "picture " << name;
}

}  // namespace toolkit_test
