// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of the tool's input files: the whole of a file, a FIFO or
// standard input, within bounds, so that a huge or endless input ends with
// a message instead of taking all memory. A gzipped country file, as users
// download them, is unpacked on the way, within the same bounds on the
// unpacked text.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace tools {

// How much a file may hold before it is taken for something else.
struct InputLimits {
  size_t bytes;      // the whole text (and, packed, the gzip stream)
  size_t line;       // longest line; 0: no lines
  const char* what;  // "a country file"
  bool unpack;       // a gzip stream is read as the text it holds
};
inline constexpr InputLimits kCountryFileLimits{16u << 20, 1u << 20, "a country file", true};
inline constexpr InputLimits kCsvLimits{16u << 20, 1u << 20, "a prefix list CSV", false};
// 32767 records are 1.5 MB; a file far beyond that is no prefix file.
inline constexpr InputLimits kPrefixFileLimits{64u << 20, 0, "a prefix file", false};

// name shown in a message: "-" is standard input, control bytes visible.
std::string ShownInput(const std::string& name);

// Reads the whole of name ("-": standardInput) into text. "" when it was
// read, otherwise one line saying what is wrong, naming the file.
std::string ReadBoundedInput(const std::string& name, const InputLimits& limits, std::string& text,
                             std::istream& standardInput);

// "" when a file of size bytes may hold what limits allow, otherwise the
// line that refuses it.
std::string SizeProblem(const std::string& name, const InputLimits& limits, unsigned long long size);

}  // namespace tools
