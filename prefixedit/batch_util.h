// Small pieces shared by the long operations over the prefix file (the
// distance/angle pass, the sort and the deletion run).
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace prefixedit {

inline constexpr const char* kContinueHelp =
    " ^Y, y^ = Continue    ^Other key^ = DO NOT continue  ";
inline constexpr const char* kMenuHelp = " ^ESC^-Previous Menu ";

// Only y or Y continues a long operation.
inline bool AnswerIsYes(const std::string& key) {
  return key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == 'Y';
}

// The end of a long operation: " Press any key... " on the bottom line of
// its progress window in titleAttr, one key, then the operation's windows
// closed (progress window first) and the menus' help line back.
void EndLongOperation(uint8_t titleAttr, int windows);

// A progress figure, then a chance for the front end to show it.
void ProgressFigure(int row, double done, double step);

// The name of the scratch file that a whole-file rewrite of name is written
// to: the same directory and base name with the extension "$$$".
std::string ScratchNameBeside(std::string_view name);

// The lowest file number not in use (the run-time's FREEFILE).
int FreeFileNumber();

// Opens name as file number n (binary, or random with recordLength),
// emptied first.
void OpenEmptied(const std::string& name, int n, int recordLength = 0);

// The finished scratch file (open as n) replaces target: it is closed, its
// data is put on disk, and one rename puts it in place of the old file.
// Until the rename the old file stands unchanged.
void CommitAndReplace(int n, const std::string& scratch, std::string_view target);

}  // namespace prefixedit
