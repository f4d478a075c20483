#include "host/station_file.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/chain.h"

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
    "usage: meridan setup --call CALL --locator LOCATOR [--date-format 1..3] [--language 1..2]\n"
    "  CALL     your call sign (letters, digits and /)\n"
    "  LOCATOR  your Maidenhead locator, 6 characters (JO22FD), or 4 or 2\n"
    "  date format 1 dd-mm-yy, 2 mm-dd-yy, 3 yy-mm-dd; language 1 Dutch, 2 English\n";

}  // namespace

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
  file.resize(size_t(kRecordOffset), '\0');
  common::StationFields fields;
  fields[0] = s.Call;
  fields[common::kOwnLocatorField - 1] = s.Locator;
  file += common::MakeStationBytes(fields, s.DateFormat, s.Language);
  return file;
}

std::string WriteDataFile(const std::string& path, const StationSetup& s) {
  const std::string temp = path + ".new";
  const std::string bytes = MakeDataFile(s);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return "cannot write " + temp;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return "cannot replace " + path;
  }
  return "";
}

bool ReadDataFile(const std::string& path, common::StationFields& fields, int& dateFormat,
                  int& language) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string record =
      bytes.size() > size_t(kRecordOffset) ? bytes.substr(size_t(kRecordOffset), common::kStationRecordLength) : "";
  size_t settings = size_t(kRecordOffset) + common::kStationRecordLength;
  if (bytes.size() > settings) dateFormat = uint8_t(bytes[settings]);
  if (bytes.size() > settings + 1) language = uint8_t(bytes[settings + 1]);
  common::DecodeChain(record);
  fields = common::SplitStationRecord(record);
  return true;
}

int SetupCommand(const std::vector<std::string>& args) {
  StationSetup s;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a != "--call" && a != "--locator" && a != "--date-format" && a != "--language") {
      std::fprintf(stderr, "meridan setup: unknown argument \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "meridan setup: %s needs a value\n%s", a.c_str(), kUsage);
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--call") s.Call = v;
    if (a == "--locator") s.Locator = v;
    if ((a == "--date-format" && !ParseNumber(v, s.DateFormat)) ||
        (a == "--language" && !ParseNumber(v, s.Language))) {
      std::fprintf(stderr, "meridan setup: %s needs a number, not \"%s\"\n", a.c_str(), v.c_str());
      return 2;
    }
  }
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
