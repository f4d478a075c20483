// mrdn-prefix: builds "meridan.prf" from a country file, exports it as CSV,
// builds its search file and checks the two files against each other.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// args without the program name. Returns the exit status.
int RunPrefixTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The commands, for tests.
int ImportCountryFile(const std::string& input, const std::string& output, std::ostream& out,
                      std::ostream& err);
int ExportCsv(const std::string& prefixFile, const std::string& output, std::ostream& out,
              std::ostream& err);
// Builds meridan.pri in the directory of prefixFile (which must be that
// directory's meridan.prf).
int BuildIndex(const std::string& prefixFile, std::ostream& out, std::ostream& err);
// Checks the prefix file and the search file beside it; 0 when consistent.
int CheckFiles(const std::string& prefixFile, std::ostream& out, std::ostream& err);

}  // namespace tools
