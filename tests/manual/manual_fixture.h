// SPDX-License-Identifier: GPL-3.0-or-later
// Small stored manuals for the tests, built the way the program stores its
// text: quoted 76-character lines ended by CR, the end marker, byte 26.
#pragma once

#include <string>
#include <vector>

namespace manual_test {

inline std::string Pad(const std::string& text) {
  std::string s = text;
  s.resize(76, ' ');
  return s;
}

// Each line is padded to 76 characters and quoted.
inline std::string StoredText(const std::vector<std::string>& lines, bool endMarker = true) {
  std::string s;
  for (const auto& l : lines) s += "\"" + Pad(l) + "\"\r";
  if (endMarker) s += "\"<einde>\"" + std::string(69, ' ') + "\"\r";
  s += char(26);
  return s;
}

// A manual of count lines: "line N" text lines, with heading lines
// "< K>Chapter K" at the given line numbers (K counting from 11).
inline std::vector<std::string> NumberedLines(int count, const std::vector<int>& headingsAt = {}) {
  std::vector<std::string> lines;
  int key = 11;
  size_t h = 0;
  for (int i = 1; i <= count; ++i) {
    if (h < headingsAt.size() && headingsAt[h] == i) {
      lines.push_back("<" + std::string(key < 100 ? " " : "") + std::to_string(key) + ">Chapter " +
                      std::to_string(key));
      ++key;
      ++h;
    } else {
      lines.push_back("line " + std::to_string(i));
    }
  }
  return lines;
}

}  // namespace manual_test
