// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of one mrdn-prefix list command: its options, its
// operands, --help and the usage message. For the commands of mrdn-prefix
// only.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tools {

struct Option {
  const char* name;
  bool takesValue;
  char letter;
};

// What a command's command line held.
struct Parsed {
  std::map<char, std::string> values;
  std::vector<std::string> operands;
  bool Has(char c) const { return values.count(c) != 0; }
  std::string Value(char c, const std::string& otherwise) const {
    auto it = values.find(c);
    return it == values.end() ? otherwise : it->second;
  }
};

inline constexpr int kParsed = -1;

// The message and usage line of a wrong command line; returns 2.
int Usage(std::ostream& err, const std::string& problem, const char* synopsis);

// Parses a command's options and operands (minOperands..maxOperands);
// kParsed, or the status to end with (0 after --help, 2 wrong usage).
int ParseCommand(const char* word, const std::vector<std::string>& args, std::vector<Option> options,
                 size_t minOperands, size_t maxOperands, const char* synopsis, const char* help, Parsed& parsed,
                 std::ostream& out, std::ostream& err);

}  // namespace tools
