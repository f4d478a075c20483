// SPDX-License-Identifier: GPL-3.0-or-later
// Guarded input and output of mrdn-prefix's list commands: every file they
// read is read whole within bounds, every file they write replaces the old
// one whole, and nothing is written over a device, a folder or (without
// --force) a list. For the commands of mrdn-prefix only.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/country_file.h"
#include "tools/input_file.h"

namespace tools {

inline constexpr const char* kDefaultPrefixFile = "meridan.prf";

// The start of every message: "mrdn-prefix: ".
std::ostream& Error(std::ostream& err);

// name in a message ("-": standard input).
std::string Shown(const std::string& name);

std::string Lower(std::string s);

// The whole of name ("-": standard input), within limits; false after a
// message.
bool ReadInput(const std::string& name, const InputLimits& limits, std::string& text, std::ostream& err);

// A regular file stands at name (a link is not followed).
bool IsFile(const std::string& name);

// Where a new prefix list may go: nothing there, or (with force) a file.
bool TargetAllowed(const std::string& output, bool force, std::ostream& err);

// Writes bytes to output ("-": standard output) as one whole-file
// replacement; backup: keep the old file as output.bak.
bool WriteOutput(const std::string& output, const std::string& bytes, bool backup, std::ostream& out,
                 std::ostream& err);

// ---- the prefix file beside its search file

// The file's name is meridan.prf, whatever its case.
bool NamedPrefixFile(const std::string& name);

// Runs body with the prefix-list editor's files in dir: the current
// directory is dir for the time of the call. A run-time error of the file
// layer ends body with a message naming the file working holds then.
int InDirectory(const std::filesystem::path& dir, const std::string& working, std::ostream& err,
                const std::function<int()>& body);

// The prefix file of index and check: an existing file named meridan.prf,
// whose folder (dir) holds its search file; false after a message.
bool SplitPrefixPath(const std::string& prefixFile, std::filesystem::path& dir, std::ostream& err);

// The search file in dir, whatever the case of its name; empty when there
// is none.
std::filesystem::path SearchFileIn(const std::filesystem::path& dir);

// Builds the search file beside prefixFile; the exit status.
int BuildIndexOf(const std::string& prefixFile, std::ostream& out, std::ostream& err);

// The search file beside a list named meridan.prf, built for the list just
// written; nothing to do for another name or standard output.
int MendSearchFile(const std::string& output, std::ostream& out, std::ostream& err);

// ---- country files

// Reads and parses a country file into the prefix file's records; false
// after a message.
bool ReadCountryFile(const std::string& input, std::string& records, ImportSummary& summary, std::ostream& err);

// The user's own corrections beside prefixFile laid over records; false
// after a message when that file is damaged.
bool ApplyOwnCorrections(const std::string& prefixFile, std::string& records, std::ostream& info, std::ostream& err);

}  // namespace tools
