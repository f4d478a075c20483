// SPDX-License-Identifier: GPL-3.0-or-later
// A prefix record's 46-byte image from its seven fields, laid out here by
// hand rather than by the code under test: Prefix 5, Country 20 and CqZone
// 5 padded with blanks on the right, ItuZone 2, Azimuth 3 and Distance 5 on
// the left, Locator 6 on the right; a longer value keeps its first
// characters.
#pragma once

#include <algorithm>
#include <string>

namespace testsupport {

inline std::string RecordImage(const std::string& prefix, const std::string& country = "", const std::string& cq = "",
                               const std::string& itu = "", const std::string& azimuth = "",
                               const std::string& distance = "", const std::string& locator = "") {
  auto left = [](std::string s, size_t w) {
    s.resize(w, ' ');
    return s;
  };
  auto right = [](const std::string& s, size_t w) {
    return std::string(w - std::min(w, s.size()), ' ') + s.substr(0, w);
  };
  return left(prefix, 5) + left(country, 20) + left(cq, 5) + right(itu, 2) + right(azimuth, 3) + right(distance, 5) +
         left(locator, 6);
}

}  // namespace testsupport
