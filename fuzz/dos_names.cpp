// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the find-first name match against a plain table-filling
// matcher. Input: pattern, a zero byte, name.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace {

bool Reference(std::string_view p, std::string_view s) {
  // m[i][j]: the first i pattern characters match the first j name characters.
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(s.size() + 1, 0));
  m[0][0] = 1;
  for (size_t i = 1; i <= p.size(); ++i) {
    for (size_t j = 0; j <= s.size(); ++j) {
      if (p[i - 1] == '*') {
        m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
      } else if (j > 0) {
        bool same = p[i - 1] == '?' || std::tolower(static_cast<unsigned char>(p[i - 1])) ==
                                           std::tolower(static_cast<unsigned char>(s[j - 1]));
        m[i][j] = same && m[i - 1][j - 1];
      }
    }
  }
  return m[p.size()][s.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.size() > 600) return 0;
  size_t zero = in.find('\0');
  std::string_view pattern = in.substr(0, zero);
  std::string_view name = zero == std::string_view::npos ? std::string_view() : in.substr(zero + 1);
  bool want = Reference(pattern, name);
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    want = want || Reference(pattern.substr(0, pattern.size() - 2), name);
  if (dos::NameMatches(pattern, name) != want) __builtin_trap();
  return 0;
}
