#include "tools/lookup.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixedit/editor_state.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "tools/country_file.h"
#include "tools/country_rules.h"
#include "tools/geo_options.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: mrdn-prefix lookup [--prefix-file FILE] [--country-file FILE] CALL...\n"
    "  For each call sign: what the prefix-list editor's search finds in FILE\n"
    "  (default meridan.prf, searched through meridan.pri beside it), and the\n"
    "  country the country file's own rules give (default\n"
    "  /usr/share/hamradio-files/cty.dat; cty.dat or cty.csv form), with the\n"
    "  rule that decided: an exact call or the longest prefix.\n";

// How many of a call's search matches are listed by prefix.
constexpr size_t kListed = 8;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The first n characters of a UTF-8 text, as the prefix list cuts a name.
std::string FirstChars(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return TrimRight(s.substr(0, i));
}

// The file in dir whose name is name in any case, as the file layer finds it.
bool ExistsAnyCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  const fs::path where = dir.empty() ? fs::path(".") : dir;
  if (fs::is_regular_file(where / name, ec)) return true;
  for (const auto& entry : fs::directory_iterator(where, ec))
    if (Lower(entry.path().filename().string()) == name && entry.is_regular_file(ec)) return true;
  return false;
}

struct FoundRecord {
  int32_t Number = 0;
  std::string Prefix, Country, CqZone, ItuZone, Locator;  // trimmed, UTF-8
};

struct SearchResult {
  std::vector<FoundRecord> Records;  // in the order the search lists them
  int Longest = -1;                  // the record with the longest prefix that leads the call
};

struct FileLayerError {
  int number;
};

// Runs every call through the editor's own search of the files in dir.
// false with a message when the files cannot be read.
bool SearchAll(const fs::path& dir, const std::vector<std::string>& calls,
               std::vector<SearchResult>& results, std::string& problem) {
  const fs::path old = fs::current_path();
  std::error_code ec;
  fs::current_path(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) {
    problem = "cannot enter " + dir.string() + ": " + ec.message();
    return false;
  }
  platform::ArmErrorHandler([](int number, int) -> bool { throw FileLayerError{number}; });
  prefixedit::ResetEditorState();
  bool ok = true;
  try {
    using namespace prefixedit;
    EditorState& e = Editor();
    OpenPrefixFile();
    CountPrefixRecords();
    OpenSearchFile();
    for (const std::string& call : calls) {
      SearchResult r;
      e.MatchCount = 0;
      FindPrefix(call);
      size_t longest = 0;
      for (int i = 1; i <= e.MatchCount; ++i) {
        e.CurrentRecord = e.MatchList[size_t(i)];
        GetPrefixRecord();
        FoundRecord f;
        f.Number = e.CurrentRecord;
        f.Prefix = TrimRight(e.Prefix);
        f.Country = platform::Cp437ToUtf8(TrimRight(e.Country));
        f.CqZone = TrimRight(e.CqZone);
        f.ItuZone = TrimRight(e.ItuZone);
        while (!f.ItuZone.empty() && f.ItuZone[0] == ' ') f.ItuZone.erase(0, 1);
        f.Locator = TrimRight(e.Locator);
        // The prefix the host would take: the longest entry that leads the
        // call; the first of equals, as the search lists them.
        if (!f.Prefix.empty() && call.compare(0, f.Prefix.size(), f.Prefix) == 0 &&
            (r.Longest < 0 || f.Prefix.size() > longest)) {
          r.Longest = int(r.Records.size());
          longest = f.Prefix.size();
        }
        r.Records.push_back(std::move(f));
      }
      results.push_back(std::move(r));
    }
    CloseSearchFile();
    ClosePrefixFile();
  } catch (const FileLayerError& x) {
    problem = "file error " + std::to_string(x.number) + " reading the prefix or search file in " +
              (dir.empty() ? std::string(".") : dir.string());
    ok = false;
  }
  dos::CloseAll();
  platform::DisarmErrorHandler();
  fs::current_path(old, ec);
  return ok;
}

std::string Zones(const std::string& continent, int cq, int itu) {
  std::ostringstream s;
  s << continent << "-" << std::setw(2) << std::setfill('0') << cq << ", ITU " << itu;
  return s.str();
}

void ShowSearch(const SearchResult& r, std::ostream& out) {
  out << "  search file:  ";
  if (r.Records.empty()) {
    out << "nothing found (the editor shows \"***** UNKNOWN ******\")\n";
    return;
  }
  out << r.Records.size() << (r.Records.size() == 1 ? " record: " : " records: ");
  for (size_t i = 0; i < r.Records.size() && i < kListed; ++i)
    out << (i ? ", " : "") << r.Records[i].Prefix << " (" << r.Records[i].Number << ")";
  if (r.Records.size() > kListed) out << " and " << r.Records.size() - kListed << " more";
  out << "\n";
  if (r.Longest < 0) {
    out << "                no prefix found leads the call\n";
    return;
  }
  const FoundRecord& f = r.Records[size_t(r.Longest)];
  out << "                longest prefix " << f.Prefix << ": " << f.Country << ", " << f.CqZone << ", ITU "
      << f.ItuZone << ", " << f.Locator << "\n";
}

}  // namespace

int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedOptions parsed;
  if (!ParseCommandOptions("lookup", args,
                           {{"prefix-file", required_argument, nullptr, 'p'},
                            {"country-file", required_argument, nullptr, 'c'}},
                           "p:c:", kUsage, parsed, err))
    return 2;
  if (parsed.Help) {
    out << kUsage;
    return 0;
  }
  std::string prefixFile = "meridan.prf", countryFile = kDefaultCountryFile;
  for (const auto& [option, value] : parsed.Options) (option == 'p' ? prefixFile : countryFile) = value;
  if (parsed.Operands.empty()) {
    err << "mrdn-prefix: lookup: give one or more call signs\n" << kUsage;
    return 2;
  }
  std::vector<std::string> calls;
  for (const std::string& c : parsed.Operands) {
    if (c.find_first_of(" \t") != std::string::npos || c.empty()) {
      err << "mrdn-prefix: lookup: \"" << c << "\" is not a call sign\n";
      return 2;
    }
    calls.push_back(Upper(c));
  }

  // The country file's side.
  std::optional<CountryRules> rules;
  std::string countryProblem;
  {
    std::error_code ec;
    std::ifstream in(countryFile, std::ios::binary);
    if (fs::is_directory(countryFile, ec)) {
      countryProblem = countryFile + " is a folder, not a country file";
    } else if (!in) {
      countryProblem = "cannot open the country file " + countryFile + ": " + std::strerror(errno);
    } else {
      std::stringstream s;
      s << in.rdbuf();
      try {
        rules = ParseCountryRules(s.str(), fs::path(countryFile).filename().string());
      } catch (const CountryRulesError& e) {
        countryProblem = e.message;
      }
    }
  }

  // The editor's side: meridan.prf and meridan.pri of one folder.
  std::vector<SearchResult> found;
  std::string searchProblem;
  {
    std::error_code ec;
    const fs::path p(prefixFile);
    const fs::path dir = p.parent_path();
    if (!fs::is_regular_file(p, ec)) {
      searchProblem = fs::exists(p, ec) ? prefixFile + " is not a file"
                                        : "no prefix file " + prefixFile +
                                              " (make one with: mrdn-prefix import COUNTRY-FILE)";
    } else if (Lower(p.filename().string()) != "meridan.prf") {
      searchProblem = prefixFile + " is not named meridan.prf: the editor's search reads meridan.prf "
                                   "and meridan.pri of one folder";
    } else if (!ExistsAnyCase(dir, "meridan.pri")) {
      searchProblem = "no search file meridan.pri beside " + prefixFile +
                      " (build it with: mrdn-prefix index " + prefixFile + ")";
    } else if (!SearchAll(dir, calls, found, searchProblem)) {
      found.clear();
    }
  }

  if (!searchProblem.empty()) err << "mrdn-prefix: lookup: " << searchProblem << "\n";
  if (!countryProblem.empty()) err << "mrdn-prefix: lookup: " << countryProblem << "\n";
  if (!rules && found.empty()) return 1;

  int compared = 0, agree = 0, resolved = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    out << calls[i] << "\n";
    const SearchResult* s = found.empty() ? nullptr : &found[i];
    if (s)
      ShowSearch(*s, out);
    else
      out << "  search file:  not searched (" << searchProblem << ")\n";
    if (!rules) {
      out << "  country file: not read (" << countryProblem << ")\n";
      continue;
    }
    const CountryAnswer a = ResolveCall(*rules, calls[i]);
    std::string country;
    out << "  country file: ";
    if (a.Rule) {
      ++resolved;
      const CountryEntity& e = rules->Entities[a.Rule->Entity];
      country = FirstChars(e.Name, prefixedit::kCountryWidth);
      out << e.Name << ", " << Zones(a.Rule->Continent, a.Rule->CqZone, a.Rule->ItuZone) << ", "
          << LocatorOf(a.Rule->Latitude, a.Rule->EastLongitude) << "\n"
          << "                by " << DescribeRule(*rules, a) << "\n";
    } else {
      out << DescribeRule(*rules, a) << "\n";
    }
    if (s && a.Rule) {
      ++compared;
      const bool same = s->Longest >= 0 && s->Records[size_t(s->Longest)].Country == country;
      agree += same;
      out << (same ? "  the two agree\n" : "  the two differ\n");
    }
  }
  if (calls.size() > 1 && rules) {
    out << calls.size() << " calls; the country file resolves " << resolved;
    if (!found.empty() && compared > 0)
      out << "; the editor's search agrees with it on " << agree << " of them (" << std::fixed
          << std::setprecision(1) << 100.0 * agree / compared << "%)";
    out << "\n";
  }
  return 0;
}

}  // namespace tools
