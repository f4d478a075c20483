// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/setup_command.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/station.h"
#include "common/station_file.h"
#include "platform/dos/whole_file.h"
#include "platform/os/command_line.h"

namespace host {
namespace {

using common::CallSignProblem;
using common::ChangedDataFile;
using common::DecodeDataFile;
using common::kDataFileName;
using common::LocatorProblem;
using common::SetupChanges;
using common::StationSetup;

// toupper is undefined for negative values, so each char passes through unsigned char first.
// ParseSetup applies this to the call and the locator as it reads them, so ValueProblem already
// sees capitals: pa3xyz is checked as PA3XYZ.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Builds the number digit by digit: "12" gives 1, then 1 * 10 + 2. The limit of four characters
// keeps the result at 9999 or less, so the int cannot overflow. A sign, a space or an empty text
// is refused; the allowed range is left to ValueProblem. On false, value may already hold the
// leading digits ("1x" leaves 1), so the caller must not go on with it.
bool ParseNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Goes to stdout for --help and to stderr after an unknown argument or a missing value. A value
// that is merely wrong gets its one-line message without it.
const char* const kUsage =
    "usage: meridan setup [--call CALL] [--locator LOCATOR] [--date-format 1..3] [--language 1..2]\n"
    "Writes the station data file MERIDAN.DAT in the current folder, where the\n"
    "options find the own call and locator. A new file needs --call and --locator;\n"
    "in an existing one only what is given changes, everything else is kept, and\n"
    "the old file is kept as MERIDAN.DAT.bak.\n"
    "  CALL     your call sign (letters, digits and /: PA3XYZ, DL/PA3XYZ/P)\n"
    "  LOCATOR  your Maidenhead locator, 6 characters (JO22FD), or 4 or 2\n"
    "  date format 1 dd-mm-yy, 2 mm-dd-yy, 3 yy-mm-dd; language 1 Dutch, 2 English\n";

// A station file is a few hundred bytes; far more is something else.
constexpr size_t kLargestDataFile = size_t(1) << 20;

// The whole of the data file at path into bytes; "" or why not.
std::string ReadWholeDataFile(const std::string& path, std::string& bytes) {
  // With O_NOFOLLOW the open fails when the name is a symbolic link, so the bytes come from the
  // file at that very name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
  char buf[65536];
  // Failures inside the loop leave it by break, not return, so that the descriptor is still
  // closed. bytes may then hold part of the file, so a caller must look at the result first.
  std::string problem;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot read " + path + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    // Tested before the append, so bytes never grows past the limit: a file of exactly 1048576
    // bytes passes, one byte more is refused.
    if (bytes.size() + size_t(n) > kLargestDataFile) {
      problem = path + " is larger than 1 MiB, not the station data file; it is left as it is";
      break;
    }
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return problem;
}

// Only the closing message goes through here; a field of nothing but spaces becomes "".
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The arguments after "setup" into changes; -1 when they parse, otherwise
// the exit status, the usage or the message printed.
int ParseSetup(const std::vector<std::string>& args, SetupChanges& changes) {
  const option longs[] = {{"call", required_argument, nullptr, 'c'},
                          {"locator", required_argument, nullptr, 'l'},
                          {"date-format", required_argument, nullptr, 'd'},
                          {"language", required_argument, nullptr, 'g'},
                          {"help", no_argument, nullptr, 'h'},
                          {nullptr, 0, nullptr, 0}};
  StationSetup& s = changes.Values;
  platform::CommandLine line("setup", args);
  // Options take effect in the order given: a repeated one overwrites the earlier value, and
  // --help ends the parse at once, so an error standing before it wins over the help.
  for (int c; (c = line.Next(":h", longs)) != -1;) {
    const std::string v = line.Value();
    switch (c) {
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'c':
        s.Call = Upper(v);
        changes.HasCall = true;
        break;
      case 'l':
        s.Locator = Upper(v);
        changes.HasLocator = true;
        break;
      case 'd':
      case 'g':
        // Both number options share this branch; c picks the field, the name in the message and
        // the flag. The flag is set only once the number has parsed.
        if (!ParseNumber(v, c == 'd' ? s.DateFormat : s.Language)) {
          std::fprintf(stderr, "meridan setup: %s needs a number, not \"%s\"\n",
                       c == 'd' ? "--date-format" : "--language", v.c_str());
          return 2;
        }
        (c == 'd' ? changes.HasDateFormat : changes.HasLanguage) = true;
        break;
      case ':': std::fprintf(stderr, "meridan setup: %s needs a value\n%s", line.Refused().c_str(), kUsage); return 2;
      default:
        std::fprintf(stderr, "meridan setup: unknown argument \"%s\"\n%s", line.Refused().c_str(), kUsage);
        return 2;
    }
  }
  // Only options are accepted, so a call typed without --call is refused rather than silently
  // dropped.
  if (!line.Operands().empty()) {
    std::fprintf(stderr, "meridan setup: unknown argument \"%s\"\n%s", line.Operands()[0].c_str(), kUsage);
    return 2;
  }
  return -1;
}

// What is wrong with a value given, in one line; "" when every one is good.
std::string ValueProblem(const SetupChanges& changes) {
  const StationSetup& s = changes.Values;
  // The first problem found is the one reported, since each later test runs only while problem is
  // empty: a bad call hides a bad date format. Values without their flag are skipped, as the user
  // did not give them.
  std::string problem;
  if (changes.HasCall) problem = CallSignProblem(s.Call);
  if (problem.empty() && changes.HasLocator) problem = LocatorProblem(s.Locator);
  if (problem.empty() && changes.HasDateFormat && (s.DateFormat < 1 || s.DateFormat > 3))
    problem = "--date-format must be 1, 2 or 3";
  if (problem.empty() && changes.HasLanguage && (s.Language < 1 || s.Language > 2))
    problem = "--language must be 1 (Dutch) or 2 (English)";
  return problem;
}

}  // namespace

int SetupCommand(const std::vector<std::string>& args) {
  SetupChanges changes;
  // Help returns 0 and must end the command too, hence >= 0; only -1 goes on.
  if (int status = ParseSetup(args, changes); status >= 0) return status;
  // Each value given is checked before anything is read or written: one
  // line says what is wrong, and the station file stays as it was.
  if (std::string problem = ValueProblem(changes); !problem.empty()) {
    std::fprintf(stderr, "meridan setup: %s\n", problem.c_str());
    return 2;
  }
  const std::string path = kDataFileName;
  if (std::string kind = dos::NonFileKind(path); !kind.empty()) {
    std::fprintf(stderr, "meridan setup: %s is %s, not a file; it is left as it is\n", path.c_str(), kind.c_str());
    return 1;
  }
  // lstat looks at the name itself and follows no link. The result decides which options are
  // required, whether the old bytes are read and whether a backup name is passed on.
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  std::string old;
  if (exists) {
    if (!changes.HasCall && !changes.HasLocator && !changes.HasDateFormat && !changes.HasLanguage) {
      std::fprintf(stderr, "meridan setup: nothing to change: give --call, --locator, --date-format or --language\n");
      return 2;
    }
    if (std::string failed = ReadWholeDataFile(path, old); !failed.empty()) {
      std::fprintf(stderr, "meridan setup: %s\n", failed.c_str());
      return 1;
    }
  } else {
    // A new station file needs the two values every option relies on.
    if (!changes.HasCall || !changes.HasLocator) {
      std::fprintf(stderr, "meridan setup: %s (a new station file needs a call sign and a locator)\n",
                   changes.HasCall ? "--locator is missing" : "--call is missing");
      return 2;
    }
  }
  // old is still empty here when there was no file.
  const std::string bytes = ChangedDataFile(old, changes);
  const std::string backup = path + ".bak";
  if (std::string failed = dos::ReplaceWholeFile(path, bytes, exists ? backup : ""); !failed.empty()) {
    std::fprintf(stderr, "meridan setup: %s\n", failed.c_str());
    return 1;
  }
  common::StationFields fields;
  int dateFormat = 0, language = 0;
  // The message is taken from the new bytes, not from changes: after --language 1 alone, changes
  // has no call or locator, but the file does. dateFormat and language are there only because the
  // decoder fills them.
  DecodeDataFile(bytes, fields, dateFormat, language);
  std::printf("Station %s, locator %s written to %s%s\n", Trimmed(fields[0]).c_str(),
              Trimmed(fields[common::kOwnLocatorField - 1]).c_str(), path.c_str(),
              exists ? (" (the old one kept as " + backup + ")").c_str() : "");
  return 0;
}

}  // namespace host
