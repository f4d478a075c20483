// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/geo_options.h"

#include <ostream>

namespace tools {

bool ParseCommandOptions(const std::string& command, const std::vector<std::string>& args,
                         std::vector<option> longOptions, const std::string& shortOptions, const char* usage,
                         ParsedOptions& parsed, std::ostream& err) {
  longOptions.push_back({"help", no_argument, nullptr, 'h'});
  longOptions.push_back({nullptr, 0, nullptr, 0});
  // getopt_long permutes the pointers and may keep pointers into the words
  // between calls: give it its own copies for this call only.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back("mrdn-prefix " + command);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // ':' first: a missing argument is told apart from an unknown option.
  const std::string optstring = ":h" + shortOptions;
  optind = 0;  // a fresh scan (glibc also resets its own state on 0)
  opterr = 0;  // the messages are ours, on err
  const int argc = int(words.size());
  for (;;) {
    const int c = getopt_long(argc, argv.data(), optstring.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    if (c == '?' || c == ':') {
      const std::string given = argv[size_t(optind - 1)];
      const bool isLong = given.rfind("--", 0) == 0;
      const std::string word = isLong ? given.substr(0, given.find('=')) : std::string("-") + char(optopt);
      err << "mrdn-prefix: " << command << ": ";
      if (c == ':') err << "option " << word << " needs a value\n";
      else if (isLong && given.find('=') != std::string::npos)
        err << "unknown option " << word << " (or it takes no value)\n";
      else err << "unknown option " << word << "\n";
      err << usage;
      optind = 0;
      return false;
    }
    if (c == 'h') {
      parsed.Help = true;
      continue;
    }
    parsed.Options.emplace_back(c, optarg ? std::string(optarg) : std::string());
  }
  for (int i = optind; i < argc; ++i) parsed.Operands.emplace_back(argv[size_t(i)]);
  optind = 0;
  return true;
}

}  // namespace tools
