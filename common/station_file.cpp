// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/station_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/chain.h"
#include "platform/command_line.h"
#include "platform/whole_file.h"

namespace host {
namespace {

constexpr std::string_view kHeader = "MERIDAN station data\r\n\x1A";

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Maidenhead: field letters A-R, square digits, subsquare letters A-X.
bool IsLocator(const std::string& loc) {
  if (loc.size() != 2 && loc.size() != 4 && loc.size() != 6) return false;
  for (size_t i = 0; i < loc.size(); ++i) {
    char c = loc[i];
    if (i < 2 && (c < 'A' || c > 'R')) return false;
    if ((i == 2 || i == 3) && (c < '0' || c > '9')) return false;
    if (i >= 4 && (c < 'A' || c > 'X')) return false;
  }
  return true;
}

bool ParseNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

const char* const kUsage =
    "usage: meridan setup [--call CALL] [--locator LOCATOR] [--date-format 1..3] [--language 1..2]\n"
    "Writes the station data file MERIDAN.DAT in the current folder, where the\n"
    "options find the own call and locator. A new file needs --call and --locator;\n"
    "in an existing one only what is given changes, everything else is kept, and\n"
    "the old file is kept as MERIDAN.DAT.bak.\n"
    "  CALL     your call sign (letters, digits and /: PA3XYZ, DL/PA3XYZ/P)\n"
    "  LOCATOR  your Maidenhead locator, 6 characters (JO22FD), or 4 or 2\n"
    "  date format 1 dd-mm-yy, 2 mm-dd-yy, 3 yy-mm-dd; language 1 Dutch, 2 English\n";

}  // namespace

std::string CallSignProblem(const std::string& call) {
  // The longest calls in use, a home call between a prefix and a suffix
  // (VP2E/W1ABC/MM), have 13 characters.
  constexpr size_t kLongestCall = 13;
  if (call.empty()) return "the call sign is empty";
  for (char c : call)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/')
      return "the call sign may hold only letters, digits and /";
  if (call.size() > kLongestCall)
    return "the call sign is longer than " + std::to_string(kLongestCall) + " characters";
  std::vector<std::string> parts(1);
  for (char c : call) {
    if (c == '/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  const std::string named = "\"" + call + "\" is no call sign: ";
  for (const std::string& part : parts)
    if (part.empty()) return named + "each / needs a call or a prefix on both sides";
  if (parts.size() > 3) return named + "more than two / (a prefix, the call and a suffix at most)";
  for (const std::string& part : parts) {
    bool letter = false, digit = false;
    for (char c : part) (std::isdigit(static_cast<unsigned char>(c)) ? digit : letter) = true;
    if (letter && digit) return "";
  }
  return named + "no part of it has both letters and a digit";
}

std::string LocatorProblem(const std::string& locator) {
  if (IsLocator(locator)) return "";
  return "\"" + locator + "\" is no Maidenhead locator (two letters A-R, two digits, two letters A-X)";
}

std::string CheckSetup(StationSetup& s) {
  s.Call = Upper(s.Call);
  s.Locator = Upper(s.Locator);
  if (s.Call.empty()) return "--call is missing";
  if (std::string problem = CallSignProblem(s.Call); !problem.empty()) return problem;
  if (s.Locator.empty()) return "--locator is missing";
  if (std::string problem = LocatorProblem(s.Locator); !problem.empty()) return problem;
  if (s.DateFormat < 1 || s.DateFormat > 3) return "--date-format must be 1, 2 or 3";
  if (s.Language < 1 || s.Language > 2) return "--language must be 1 (Dutch) or 2 (English)";
  return "";
}

std::string MakeDataFile(const StationSetup& s) {
  std::string file(kHeader);
  file.resize(size_t(kRecordOffset), '\0');
  common::StationFields fields;
  fields[0] = s.Call;
  fields[common::kOwnLocatorField - 1] = s.Locator;
  file += common::MakeStationBytes(fields, s.DateFormat, s.Language);
  return file;
}

std::string WriteDataFile(const std::string& path, const StationSetup& s) {
  return dos::ReplaceWholeFile(path, MakeDataFile(s));
}

namespace {

// The record and its settings as a data file's bytes hold them; a short
// file fills what it holds.
void DecodeDataFile(const std::string& bytes, common::StationFields& fields, int& dateFormat, int& language) {
  std::string record =
      bytes.size() > size_t(kRecordOffset) ? bytes.substr(size_t(kRecordOffset), common::kStationRecordLength) : "";
  const size_t settings = size_t(kRecordOffset) + common::kStationRecordLength;
  if (bytes.size() > settings) dateFormat = uint8_t(bytes[settings]);
  if (bytes.size() > settings + 1) language = uint8_t(bytes[settings + 1]);
  common::DecodeChain(record);
  fields = common::SplitStationRecord(record);
}

}  // namespace

std::string ChangedDataFile(const std::string& old, const SetupChanges& c) {
  common::StationFields fields;
  StationSetup defaults;
  int dateFormat = defaults.DateFormat, language = defaults.Language;
  DecodeDataFile(old, fields, dateFormat, language);
  if (c.HasCall) fields[0] = c.Values.Call;
  if (c.HasLocator) fields[common::kOwnLocatorField - 1] = c.Values.Locator;
  if (c.HasDateFormat) dateFormat = c.Values.DateFormat;
  if (c.HasLanguage) language = c.Values.Language;
  // What a short (or missing) file lacks comes from a new one.
  std::string file = old;
  const std::string fresh = MakeDataFile(defaults);
  if (file.size() < fresh.size()) file += fresh.substr(file.size());
  const std::string station = common::MakeStationBytes(fields, dateFormat, language);
  file.replace(size_t(kRecordOffset), station.size(), station);
  return file;
}

std::string DataFileProblem(const std::string& path) {
  if (std::string kind = dos::NonFileKind(path); !kind.empty() && kind != "a symbolic link")
    return path + " is " + kind + ", not the station data file";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return "";
    return "cannot read " + path + ": " + std::strerror(errno);
  }
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file, not the station data file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
  ::close(fd);
  return "";
}

bool ReadDataFile(const std::string& path, common::StationFields& fields, int& dateFormat,
                  int& language) {
  if (!DataFileProblem(path).empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The header, the record and its two setting bytes are all there is to read.
  std::string bytes(size_t(kRecordOffset) + common::kStationRecordLength + 2, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  DecodeDataFile(bytes, fields, dateFormat, language);
  return true;
}

namespace {

// A station file is a few hundred bytes; far more is something else.
constexpr size_t kLargestDataFile = size_t(1) << 20;

// The whole of the data file at path into bytes; "" or why not.
std::string ReadWholeDataFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
  char buf[65536];
  std::string problem;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot read " + path + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    if (bytes.size() + size_t(n) > kLargestDataFile) {
      problem = path + " is larger than 1 MiB, not the station data file; it is left as it is";
      break;
    }
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return problem;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

int SetupCommand(const std::vector<std::string>& args) {
  const option longs[] = {{"call", required_argument, nullptr, 'c'},
                          {"locator", required_argument, nullptr, 'l'},
                          {"date-format", required_argument, nullptr, 'd'},
                          {"language", required_argument, nullptr, 'g'},
                          {"help", no_argument, nullptr, 'h'},
                          {nullptr, 0, nullptr, 0}};
  SetupChanges changes;
  StationSetup& s = changes.Values;
  platform::CommandLine line("setup", args);
  for (int c; (c = line.Next(":h", longs)) != -1;) {
    const std::string v = line.Value();
    switch (c) {
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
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
        if (!ParseNumber(v, c == 'd' ? s.DateFormat : s.Language)) {
          std::fprintf(stderr, "meridan setup: %s needs a number, not \"%s\"\n", c == 'd' ? "--date-format" : "--language",
                       v.c_str());
          return 2;
        }
        (c == 'd' ? changes.HasDateFormat : changes.HasLanguage) = true;
        break;
      case ':':
        std::fprintf(stderr, "meridan setup: %s needs a value\n%s", line.Refused().c_str(), kUsage);
        return 2;
      default:
        std::fprintf(stderr, "meridan setup: unknown argument \"%s\"\n%s", line.Refused().c_str(), kUsage);
        return 2;
    }
  }
  if (!line.Operands().empty()) {
    std::fprintf(stderr, "meridan setup: unknown argument \"%s\"\n%s", line.Operands()[0].c_str(), kUsage);
    return 2;
  }
  // Each value given is checked before anything is read or written: one
  // line says what is wrong, and the station file stays as it was.
  std::string problem;
  if (changes.HasCall) problem = CallSignProblem(s.Call);
  if (problem.empty() && changes.HasLocator) problem = LocatorProblem(s.Locator);
  if (problem.empty() && changes.HasDateFormat && (s.DateFormat < 1 || s.DateFormat > 3))
    problem = "--date-format must be 1, 2 or 3";
  if (problem.empty() && changes.HasLanguage && (s.Language < 1 || s.Language > 2))
    problem = "--language must be 1 (Dutch) or 2 (English)";
  if (!problem.empty()) {
    std::fprintf(stderr, "meridan setup: %s\n", problem.c_str());
    return 2;
  }
  const std::string path = kDataFileName;
  if (std::string kind = dos::NonFileKind(path); !kind.empty()) {
    std::fprintf(stderr, "meridan setup: %s is %s, not a file; it is left as it is\n", path.c_str(), kind.c_str());
    return 1;
  }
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
  const std::string bytes = ChangedDataFile(old, changes);
  const std::string backup = path + ".bak";
  if (std::string failed = dos::ReplaceWholeFile(path, bytes, exists ? backup : ""); !failed.empty()) {
    std::fprintf(stderr, "meridan setup: %s\n", failed.c_str());
    return 1;
  }
  common::StationFields fields;
  int dateFormat = 0, language = 0;
  DecodeDataFile(bytes, fields, dateFormat, language);
  std::printf("Station %s, locator %s written to %s%s\n", Trimmed(fields[0]).c_str(),
              Trimmed(fields[common::kOwnLocatorField - 1]).c_str(), path.c_str(),
              exists ? (" (the old one kept as " + backup + ")").c_str() : "");
  return 0;
}

}  // namespace host
