// SPDX-License-Identifier: GPL-3.0-or-later
// getopt_long over a list of arguments, for the command-line programs and
// the commands they dispatch to: each parse starts afresh, reports nothing
// itself and leaves the messages to the caller.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

namespace platform {

class CommandLine {
 public:
  // program: argv[0] of the parse (the command word for a command's own
  // options).
  CommandLine(const std::string& program, const std::vector<std::string>& args) : store_(args) {
    store_.insert(store_.begin(), program);
    for (std::string& s : store_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
    optind = 0;  // GNU: start a new scan
    opterr = 0;
  }
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // The next option as getopt_long gives it ('?' unknown, ':' a missing
  // value when shortOptions starts with ':'), -1 at the end.
  int Next(const char* shortOptions, const option* longOptions) {
    return getopt_long(int(argv_.size() - 1), argv_.data(), shortOptions, longOptions, nullptr);
  }
  std::string Value() const { return optarg ? optarg : ""; }
  // The option just refused, as the user wrote it.
  std::string Refused() const {
    const std::string a = optind >= 1 && size_t(optind) < argv_.size() ? argv_[size_t(optind - 1)] : "";
    if (a.rfind("--", 0) == 0) return a.substr(0, a.find('='));
    return std::string("-") + char(optopt);
  }
  // The arguments that are not options, in order (getopt_long has moved
  // them behind the options).
  std::vector<std::string> Operands() const {
    std::vector<std::string> rest;
    for (size_t i = size_t(optind); i + 1 < argv_.size(); ++i) rest.emplace_back(argv_[i]);
    return rest;
  }

 private:
  std::vector<std::string> store_;
  std::vector<char*> argv_;
};

}  // namespace platform
