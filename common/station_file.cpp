// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/station_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/chain.h"
#include "platform/dos/whole_file.h"

namespace common {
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
    if (c == '/') parts.emplace_back();
    else parts.back() += c;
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
  StationFields fields;
  fields[0] = s.Call;
  fields[kOwnLocatorField - 1] = s.Locator;
  file += MakeStationBytes(fields, s.DateFormat, s.Language);
  return file;
}

std::string WriteDataFile(const std::string& path, const StationSetup& s) {
  return dos::ReplaceWholeFile(path, MakeDataFile(s));
}

void DecodeDataFile(const std::string& bytes, StationFields& fields, int& dateFormat, int& language) {
  std::string record =
      bytes.size() > size_t(kRecordOffset) ? bytes.substr(size_t(kRecordOffset), kStationRecordLength) : "";
  const size_t settings = size_t(kRecordOffset) + kStationRecordLength;
  if (bytes.size() > settings) dateFormat = uint8_t(bytes[settings]);
  if (bytes.size() > settings + 1) language = uint8_t(bytes[settings + 1]);
  DecodeChain(record);
  fields = SplitStationRecord(record);
}

std::string ChangedDataFile(const std::string& old, const SetupChanges& c) {
  StationFields fields;
  StationSetup defaults;
  int dateFormat = defaults.DateFormat, language = defaults.Language;
  DecodeDataFile(old, fields, dateFormat, language);
  if (c.HasCall) fields[0] = c.Values.Call;
  if (c.HasLocator) fields[kOwnLocatorField - 1] = c.Values.Locator;
  if (c.HasDateFormat) dateFormat = c.Values.DateFormat;
  if (c.HasLanguage) language = c.Values.Language;
  // What a short (or missing) file lacks comes from a new one.
  std::string file = old;
  const std::string fresh = MakeDataFile(defaults);
  if (file.size() < fresh.size()) file += fresh.substr(file.size());
  const std::string station = MakeStationBytes(fields, dateFormat, language);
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

bool ReadDataFile(const std::string& path, StationFields& fields, int& dateFormat, int& language) {
  if (!DataFileProblem(path).empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The header, the record and its two setting bytes are all there is to read.
  std::string bytes(size_t(kRecordOffset) + kStationRecordLength + 2, '\0');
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

}  // namespace common
