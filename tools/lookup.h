// mrdn-prefix lookup: for each call sign, what the prefix-list editor's
// search finds in "meridan.prf" through "meridan.pri", and beside it the
// country that the country file's own rules give and the rule that decided.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kDefaultCountryFile = "/usr/share/hamradio-files/cty.dat";

// args: the words after "lookup". Returns the exit status.
int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
