// SPDX-License-Identifier: GPL-3.0-or-later
// The whole text of a file the tests keep under tests/fixtures.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// path: below tests/fixtures, "tools/cty_small.dat".
inline std::string FixtureText(const std::string& path) {
  std::ifstream in(std::string(MRDN_FIXTURES) + "/" + path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testsupport
