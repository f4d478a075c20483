// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the tool's bounded reader on any bytes, as standard input,
// with small bounds so that a stream that unpacks to much reaches them.
// What it reads is the input itself (plain) or what the gzip stream holds,
// never more than the bounds allow; what it refuses is one line naming the
// input. The same bytes in a file read (or are refused) the same way.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/scratch.h"
#include "tools/input_file.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr tools::InputLimits kSmall{1u << 16, 1u << 12, "a country file", true};

size_t LongestLine(const std::string& text) {
  size_t longest = 0, line = 0;
  for (char c : text) {
    line = c == '\n' ? 0 : line + 1;
    if (line > longest) longest = line;
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool packed = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
  for (const bool unpack : {true, false}) {
    tools::InputLimits limits = kSmall;
    limits.unpack = unpack;
    std::istringstream in(bytes);
    std::string text;
    const std::string problem = tools::ReadBoundedInput("-", limits, text, in);
    if (problem.empty()) {
      Require(text.size() <= limits.bytes && LongestLine(text) <= limits.line);
      if (!(unpack && packed)) Require(text == bytes);
    } else {
      Require(problem.find('\n') == std::string::npos);
      Require(problem.find("standard input") != std::string::npos);
      // Plain input is refused only for its size or a line too long.
      if (!(unpack && packed)) Require(bytes.size() > limits.bytes || LongestLine(bytes) > limits.line);
    }
    static const std::string file = fuzzsupport::ScratchDir() + "/input";
    fuzzsupport::PutFile(file, bytes);
    std::string fromFile;
    std::string fileProblem = tools::ReadBoundedInput(file, limits, fromFile, in);
    if (const size_t at = fileProblem.find(file); at != std::string::npos)
      fileProblem.replace(at, file.size(), "standard input");
    Require(fileProblem == problem);
    if (problem.empty()) Require(fromFile == text);
  }
  return 0;
}
