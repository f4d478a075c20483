// Reading the country files radio amateurs share (cty.dat and its CSV
// form) into prefix records: one record per prefix that is not an exact
// call, with the entity's name, continent and zones, and the locator of its
// position; per-prefix overrides of zones, position and continent applied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// One prefix record's fields as the country file gives them (unpadded).
struct CountryPrefix {
  std::string Prefix;
  std::string Country;   // cut to 20 characters
  std::string CqZone;    // continent + "-" + two-digit CQ zone, "EU-14"
  std::string ItuZone;   // decimal, "27"
  std::string Locator;   // six-character Maidenhead locator
};

struct ImportSummary {
  int32_t entities = 0;
  int32_t prefixes = 0;     // records made
  int32_t exactCalls = 0;   // =CALL entries skipped
  int32_t tooLong = 0;      // prefixes of more than five characters skipped
  std::vector<std::string> tooLongExamples;  // the first few of them
};

// Thrown for a country file that cannot be read; what() names the file and
// line.
struct CountryFileError {
  std::string message;
};

// text: the whole file. name: for messages.
std::vector<CountryPrefix> ParseCtyDat(const std::string& text, const std::string& name,
                                       ImportSummary& summary);
std::vector<CountryPrefix> ParseCtyCsv(const std::string& text, const std::string& name,
                                       ImportSummary& summary);

// Six-character Maidenhead locator of a position in degrees, latitude north
// positive, longitude east positive.
std::string LocatorOf(double latitude, double eastLongitude);

}  // namespace tools
