// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tool_command.h"

#include <ostream>

#include "platform/os/command_line.h"
#include "tools/country_file.h"
#include "tools/tool_io.h"

namespace tools {

// Turns one command's arguments into a Parsed through getopt-style option tables. Every wrong
// command line ends in Usage, whose 2 becomes the exit status; only kParsed tells the caller to go
// on.
int Usage(std::ostream& err, const std::string& problem, const char* synopsis) {
  Error(err) << Visible(problem) << "\n"
             << "usage: mrdn-prefix " << synopsis << "\n";
  return 2;
}

int ParseCommand(const char* word, const std::vector<std::string>& args, std::vector<Option> options,
                 size_t minOperands, size_t maxOperands, const char* synopsis, const char* help, Parsed& parsed,
                 std::ostream& out, std::ostream& err) {
  options.push_back({"help", false, 'h'});
  std::vector<option> longs;
  // The leading colon makes getopt return ':' for a missing value instead of '?', so the two get
  // different messages.
  std::string shorts = ":";
  for (const Option& o : options) {
    longs.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr, o.letter});
    shorts += o.letter;
    if (o.takesValue) shorts += ':';
  }
  // The all-zero entry marks the end of the table for getopt_long.
  longs.push_back({nullptr, 0, nullptr, 0});
  platform::CommandLine line(word, args);
  for (int c; (c = line.Next(shorts.c_str(), longs.data())) != -1;) {
    if (c == 'h') {
      // Returns before operands are counted, so --help works without a country file.
      out << "usage: mrdn-prefix " << synopsis << "\n" << help;
      return 0;
    }
    if (c == '?') return Usage(err, "unknown option " + line.Refused() + " for " + word, synopsis);
    if (c == ':') return Usage(err, line.Refused() + " needs a value", synopsis);
    // A repeated option keeps its last value; the entry alone makes Has true.
    parsed.values[char(c)] = line.Value();
  }
  parsed.operands = line.Operands();
  if (parsed.operands.size() < minOperands)
    return Usage(err,
                 std::string(word) + " needs " +
                     (std::string(word) == "import-csv" ? "a CSV file" : "a country file (cty.dat or cty.csv)"),
                 synopsis);
  // With maxOperands 2 and three operands, operands[2] is the first one too many.
  if (parsed.operands.size() > maxOperands)
    return Usage(err, "too many arguments for " + std::string(word) + ": " + parsed.operands[maxOperands], synopsis);
  return kParsed;
}

}  // namespace tools
