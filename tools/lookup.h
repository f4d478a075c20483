// SPDX-License-Identifier: GPL-3.0-or-later
// mrdn-prefix lookup: for each call sign, what the prefix-list editor's
// search finds in "meridan.prf" through "meridan.pri", and beside it the
// country that the country file's own rules give and the rule that decided.
// Calls come from the arguments, standard input and files, one a line, and
// each answer is written as its call is read, so a whole log streams
// through in flat memory.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kDefaultCountryFile = "/usr/share/hamradio-files/cty.dat";

// Where "-" (or no call at all) reads from. terminal: whether it is a
// terminal, which is never read unless "-" asks for it.
struct LookupInput {
  std::istream* in = nullptr;
  bool terminal = true;
};

// args: the words after "lookup". Returns the exit status: 0 every call
// resolved, 1 some did not (or nothing could be read), 2 wrong usage.
int RunLookup(const std::vector<std::string>& args, const LookupInput& input, std::ostream& out, std::ostream& err);
// The same with the process's standard input.
int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
