// SPDX-License-Identifier: GPL-3.0-or-later
// Argument parsing shared by the look-up, distance and map commands of
// mrdn-prefix: getopt_long over the words after the command word, with
// "--opt=value" and "--opt value", "--" ending the options and -h/--help.
#pragma once

#include <getopt.h>

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct ParsedOptions {
  std::vector<std::pair<int, std::string>> Options;  // option value, argument
  std::vector<std::string> Operands;
  bool Help = false;
};

// longOptions: without the terminating entry; "help" is added. shortOptions:
// as for getopt ("f:e"), "h" is added. On wrong usage writes
// "mrdn-prefix: command: ..." and the usage to err and returns false.
bool ParseCommandOptions(const std::string& command, const std::vector<std::string>& args,
                         std::vector<option> longOptions, const std::string& shortOptions, const char* usage,
                         ParsedOptions& parsed, std::ostream& err);

}  // namespace tools
