/*
 * Turns a call sign, a locator and two settings into the station data file, and reads such a file
 * back. SetupCommand parses the arguments, has CheckSetup normalise and check them, and passes the
 * result to WriteDataFile, which builds the contents with MakeDataFile and replaces the file
 * whole. ReadDataFile goes the other way, after DataFileProblem has looked at the path. Both
 * directions rely on the same layout: the record starts at kRecordOffset and the two setting bytes
 * follow it, so a change to one side must be made to the other.
 */
#include "host/station_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/chain.h"
#include "platform/command_line.h"
#include "platform/whole_file.h"

namespace host {
namespace {

// 23 bytes long. It must stay within kRecordOffset, because MakeDataFile resizes it to that length
// and would cut off a longer one.
constexpr std::string_view kHeader = "MERIDAN station data\r\n\x1A";

// The cast matters: toupper is undefined for negative char values.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Maidenhead: field letters A-R, square digits, subsquare letters A-X.
bool IsLocator(const std::string& loc) {
  // Whole pairs only: JO, JO22 and JO22FD pass, while JO2 fails on its length and JZ22 on its Z,
  // which lies beyond R. Small letters fail as well, so CheckSetup converts to upper case first.
  if (loc.size() != 2 && loc.size() != 4 && loc.size() != 6) return false;
  for (size_t i = 0; i < loc.size(); ++i) {
    char c = loc[i];
    if (i < 2 && (c < 'A' || c > 'R')) return false;
    if ((i == 2 || i == 3) && (c < '0' || c > '9')) return false;
    if (i >= 4 && (c < 'A' || c > 'X')) return false;
  }
  return true;
}

// At most four digits, so the value stays below 10000 and cannot overflow. The range is checked
// later, in CheckSetup.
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
    "usage: meridan setup --call CALL --locator LOCATOR [--date-format 1..3] [--language 1..2]\n"
    "Writes the station data file MERIDAN.DAT in the current folder (replacing an\n"
    "older one whole), where the options find the own call and locator.\n"
    "  CALL     your call sign (letters, digits and /)\n"
    "  LOCATOR  your Maidenhead locator, 6 characters (JO22FD), or 4 or 2\n"
    "  date format 1 dd-mm-yy, 2 mm-dd-yy, 3 yy-mm-dd; language 1 Dutch, 2 English\n";

}  // namespace

// Changes s itself, so the caller goes on with the upper-case values. It must run before
// MakeDataFile, which checks nothing. The first problem found is returned.
std::string CheckSetup(StationSetup& s) {
  s.Call = Upper(s.Call);
  s.Locator = Upper(s.Locator);
  const size_t callWidth = size_t(common::kStationFieldWidths[0]);
  if (s.Call.empty()) return "--call is missing";
  if (s.Call.size() > callWidth) return "the call sign is longer than " + std::to_string(callWidth) + " characters";
  for (char c : s.Call)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/')
      return "the call sign may hold only letters, digits and /";
  if (s.Locator.empty()) return "--locator is missing";
  if (!IsLocator(s.Locator))
    return "\"" + s.Locator + "\" is no Maidenhead locator (two letters A-R, two digits, two letters A-X)";
  if (s.DateFormat < 1 || s.DateFormat > 3) return "--date-format must be 1, 2 or 3";
  if (s.Language < 1 || s.Language > 2) return "--language must be 1 (Dutch) or 2 (English)";
  return "";
}

std::string MakeDataFile(const StationSetup& s) {
  std::string file(kHeader);
  // Zero bytes fill the gap from the header to offset 64, where the record begins.
  file.resize(size_t(kRecordOffset), '\0');
  common::StationFields fields;
  fields[0] = s.Call;
  // kOwnLocatorField counts from 1, the array from 0.
  fields[common::kOwnLocatorField - 1] = s.Locator;
  file += common::MakeStationBytes(fields, s.DateFormat, s.Language);
  return file;
}

std::string WriteDataFile(const std::string& path, const StationSetup& s) {
  return dos::ReplaceWholeFile(path, MakeDataFile(s));
}

std::string DataFileProblem(const std::string& path) {
  // A symbolic link is let through here, since stat below follows it and judges its target. The
  // test depends on the exact wording NonFileKind returns.
  if (std::string kind = dos::NonFileKind(path); !kind.empty() && kind != "a symbolic link")
    return path + " is " + kind + ", not the station data file";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file is no problem here, so "" does not prove that the file exists; ReadDataFile
    // finds that out at its own open.
    if (errno == ENOENT) return "";
    return "cannot read " + path + ": " + std::strerror(errno);
  }
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file, not the station data file";
  // Opened only to learn whether reading is permitted. The regular-file test has to come first,
  // because opening a FIFO for reading can block until a writer appears.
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
  // One read may bring less than was asked for, so reading goes on until the buffer is full or
  // nothing more comes.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  // A file of 64 bytes or fewer has no record and gives an empty one.
  std::string record =
      bytes.size() > size_t(kRecordOffset) ? bytes.substr(size_t(kRecordOffset), common::kStationRecordLength) : "";
  size_t settings = size_t(kRecordOffset) + common::kStationRecordLength;
  // The setting bytes are stored plain and taken as they are, from 0 to 255. When the file ends
  // before them, the caller's values stay untouched.
  if (bytes.size() > settings) dateFormat = uint8_t(bytes[settings]);
  if (bytes.size() > settings + 1) language = uint8_t(bytes[settings + 1]);
  // The record must be unscrambled before it is split into fields.
  common::DecodeChain(record);
  fields = common::SplitStationRecord(record);
  return true;
}

int SetupCommand(const std::vector<std::string>& args) {
  const option longs[] = {{"call", required_argument, nullptr, 'c'},
                          {"locator", required_argument, nullptr, 'l'},
                          {"date-format", required_argument, nullptr, 'd'},
                          {"language", required_argument, nullptr, 'g'},
                          {"help", no_argument, nullptr, 'h'},
                          {nullptr, 0, nullptr, 0}};
  // Options not given keep the defaults, 2 for both numbers, and not what an older file held.
  StationSetup s;
  platform::CommandLine line("setup", args);
  for (int c; (c = line.Next(":h", longs)) != -1;) {
    const std::string v = line.Value();
    switch (c) {
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      case 'c': s.Call = v; break;
      case 'l': s.Locator = v; break;
      case 'd':
      case 'g':
        if (!ParseNumber(v, c == 'd' ? s.DateFormat : s.Language)) {
          std::fprintf(stderr, "meridan setup: %s needs a number, not \"%s\"\n", c == 'd' ? "--date-format" : "--language",
                       v.c_str());
          return 2;
        }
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
  // Runs after all options are read, so their order does not matter and a missing call or locator
  // shows up as an empty string.
  std::string problem = CheckSetup(s);
  if (!problem.empty()) {
    std::fprintf(stderr, "meridan setup: %s\n%s", problem.c_str(), kUsage);
    return 2;
  }
  std::string failed = WriteDataFile(kDataFileName, s);
  if (!failed.empty()) {
    std::fprintf(stderr, "meridan setup: %s\n", failed.c_str());
    return 1;
  }
  std::printf("Station %s, locator %s written to %s\n", s.Call.c_str(), s.Locator.c_str(), kDataFileName);
  return 0;
}

}  // namespace host
