// SPDX-License-Identifier: GPL-3.0-or-later
// mrdn-prefix: builds "meridan.prf" from a country file and keeps it
// current, exports it as CSV and reads it back, builds its search file and
// checks the two files against each other.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// args without the program name. Returns the exit status: 0 done, 1 a
// failure, 2 wrong usage.
int RunPrefixTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The commands, each given the arguments after its command word.
int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunUpdate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunExportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunImportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunIndex(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Where "-" is given for a file that is read: standard input (tests put
// their own stream here).
void SetStandardInput(std::istream* in);

// The last imported state of a prefix file, kept beside it.
std::string ImportedStateOf(const std::string& prefixFile);

// The user's own corrections beside a prefix file, in cty.dat or cty.csv
// syntax (=3Y0K for a DXpedition the country file gets wrong): laid over
// the country file by lookup, and by import and update over its records.
std::string OwnCorrectionsOf(const std::string& prefixFile);

}  // namespace tools
