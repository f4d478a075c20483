// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "tools/country_file.h"
#include "tools/country_rules.h"
#include "tools/geo_options.h"
#include "tools/input_file.h"
#include "tools/prefix_tool.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: mrdn-prefix lookup [--prefix-file FILE] [--country-file FILE]\n"
    "                          [--file CALLS]... [--format text|tsv|json] [--summary] [--dxcc]\n"
    "                          [--own FILE]\n"
    "                          [CALL|-]...\n"
    "  For each call sign: what the prefix-list editor's search finds in FILE\n"
    "  (default meridan.prf, searched through meridan.pri beside it), and the\n"
    "  country the country file's own rules give (default\n"
    "  /usr/share/hamradio-files/cty.dat; cty.dat or cty.csv form), with the\n"
    "  rule that decided: an exact call or the longest prefix, with the rules of\n"
    "  portable calls (see the manual page); the two agree when they give the\n"
    "  same entity in the same zones. --dxcc: a WAE-only entity counts as its\n"
    "  DXCC entity (IT9 as Italy). Your own corrections (--own FILE, default\n"
    "  FILE.own beside the prefix list), exact calls and prefixes in cty.dat or\n"
    "  cty.csv syntax, are laid over the country file's.\n"
    "  Calls are the arguments, then the lines of each --file CALLS; - (or no\n"
    "  call, when standard input is no terminal) reads standard input. One call\n"
    "  a line, any case; blank lines and lines starting with # are skipped.\n"
    "  --format tsv: one line a call of call, entity, CQ zone, ITU zone,\n"
    "  continent, locator, DXCC entity number, UTC offset, rule, the search's\n"
    "  prefix and country, and whether the two agree (yes/no); json: one object\n"
    "  a line. --summary ends with the line \"agree K of N\": of the N calls both\n"
    "  sides answered, K for which the search gives the country file's entity.\n"
    "  Status 0 when every call resolved, 1 when some did not, 2 wrong usage.\n";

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

// The prefix record's CQ zone field of a rule, "EU-14".
std::string CqField(const std::string& continent, int cq) {
  return continent + (cq < 10 ? "-0" : "-") + std::to_string(cq);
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

struct FileLayerError {
  int number;
};

// The editor's own search over meridan.prf and meridan.pri of one folder,
// opened once for all calls. The file layer names files from the working
// folder, so the folder is entered while the search is open.
class EditorSearch {
 public:
  ~EditorSearch() { Close(); }

  // false with a message when the files cannot be opened.
  bool Open(const fs::path& dir, std::string& problem) {
    dir_ = dir.empty() ? fs::path(".") : dir;
    std::error_code ec;
    old_ = fs::current_path(ec);
    fs::current_path(dir_, ec);
    if (ec) {
      problem = "cannot enter " + dir_.string() + ": " + ec.message();
      return false;
    }
    entered_ = true;
    platform::ArmErrorHandler([](int number, int) -> bool { throw FileLayerError{number}; });
    open_ = true;
    try {
      prefixdb::OpenPrefixFile();
      records_ = prefixdb::PrefixRecordCount();
      prefixdb::OpenSearchFile();
    } catch (const FileLayerError& x) {
      problem = Failure(x);
      Close();
      return false;
    }
    return true;
  }

  bool IsOpen() const { return open_; }

  // false with a message when a file error stops the search; it is closed
  // then, and the calls after it are not searched.
  bool Find(const std::string& call, SearchResult& r, std::string& problem) {
    using namespace prefixdb;
    r.Records.clear();
    r.Longest = -1;
    try {
      size_t longest = 0;
      for (const int32_t number : FindPrefix(call, records_)) {
        const PrefixRecord e = ReadPrefixRecord(number);
        FoundRecord f;
        f.Number = number;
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
    } catch (const FileLayerError& x) {
      problem = Failure(x);
      Close();
      return false;
    }
    return true;
  }

  void Close() {
    if (open_) {
      try {
        prefixdb::CloseSearchFile();
        prefixdb::ClosePrefixFile();
      } catch (const FileLayerError&) {
        // Only read: nothing is lost when closing fails.
      }
      dos::CloseAll();
      platform::DisarmErrorHandler();
      open_ = false;
    }
    if (entered_) {
      std::error_code ec;
      fs::current_path(old_, ec);
      entered_ = false;
    }
  }

 private:
  std::string Failure(const FileLayerError& x) const {
    return "file error " + std::to_string(x.number) + " reading the prefix or search file in " + dir_.string();
  }

  fs::path dir_, old_;
  bool entered_ = false, open_ = false;
  int32_t records_ = 0;  // of the prefix file, as counted when opened
};

// Reads a file descriptor through its own buffer, so that the reader can
// tell when the next byte would have to wait for the writer.
class DescriptorReader : public std::streambuf {
 public:
  DescriptorReader(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorReader() override {
    if (owned_) ::close(fd_);
  }
  DescriptorReader(const DescriptorReader&) = delete;
  DescriptorReader& operator=(const DescriptorReader&) = delete;
  int Error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t n;
    do n = ::read(fd_, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR);
    if (n < 0) error_ = errno;
    if (n <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int fd_;
  bool owned_;
  int error_ = 0;
  char buffer_[1 << 16];
};

// The longest line taken as a call; the rest of a longer line is read
// past, never held.
constexpr size_t kLongestCall = 64;

// One source of calls: an argument, or the lines of a file or of
// standard input.
struct CallSource {
  std::string name;                        // for messages
  std::string argument;                    // the call, for an argument
  std::streambuf* lines = nullptr;         // else the lines
  std::unique_ptr<DescriptorReader> file;  // owns lines for a file
};

// A call is printable ASCII without blanks; anything else in a line is no
// call, and stays out of the output.
bool IsCallText(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", c);
      out += code;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

const char* RuleWord(RuleKind kind) {
  switch (kind) {
    case RuleKind::ExactCall: return "exact";
    case RuleKind::Prefix: return "prefix";
    case RuleKind::Mobile: return "mobile";
    case RuleKind::None: break;
  }
  return "none";
}

enum class Format { Text, Tsv, Json };

// What the look-up writes and counts, call by call.
class Reporter {
 public:
  Reporter(Format format, const CountryRules* rules, bool dxcc, const std::string& countryProblem)
      : format_(format), rules_(rules), dxcc_(dxcc), countryProblem_(countryProblem) {}

  // search: nullptr when the call was not searched, for the reason given.
  // Returns whether the call resolved.
  bool Report(const std::string& call, const SearchResult* search, const std::string& searchProblem,
              std::string& line) {
    line.clear();
    ++calls_;
    std::optional<CountryAnswer> a;
    if (rules_) a = ResolveCall(*rules_, call, dxcc_);
    const CountryRule* rule = a ? a->Rule : nullptr;
    const FoundRecord* found =
        search && search->Longest >= 0 ? &search->Records[size_t(search->Longest)] : nullptr;
    if (rule) ++resolved_;
    std::optional<bool> same;
    if (search && rule) {
      ++compared_;
      // The same entity in the same zones: a record that names the country
      // but not the zones of an exact call or an area does not agree.
      const bool entity =
          found && found->Country == FirstChars(rules_->Entities[rule->Entity].Name, prefixdb::kCountryWidth);
      same = entity && found->CqZone == CqField(rule->Continent, rule->CqZone) &&
             found->ItuZone == std::to_string(rule->ItuZone);
      agree_ += *same;
      sameEntity_ += entity;
    }
    switch (format_) {
      case Format::Text: Text(call, search, searchProblem, a, same, line); break;
      case Format::Tsv: Tsv(call, found, a, same, line); break;
      case Format::Json: Json(call, found, a, same, line); break;
    }
    return rules_ ? a->Rule || a->Kind == RuleKind::Mobile : found != nullptr;
  }

  // The closing lines: the text form's count of several calls, and with
  // summary the agreement.
  std::string Closing(bool summary) const {
    std::ostringstream s;
    if (format_ == Format::Text && calls_ > 1 && rules_) {
      s << calls_ << " calls; the country file resolves " << resolved_;
      if (compared_ > 0)
        s << "; the editor's search agrees with it on " << agree_ << " of them (" << std::fixed
          << std::setprecision(1) << 100.0 * agree_ / compared_ << "%)";
      s << "\n";
    }
    // The summary's count is of the entity alone; the zones as well are
    // the line before.
    if (summary)
      s << "agree in entity and zones " << agree_ << " of " << compared_ << "\n"
        << "agree " << sameEntity_ << " of " << compared_ << "\n";
    return s.str();
  }

 private:
  void Text(const std::string& call, const SearchResult* search, const std::string& searchProblem,
            const std::optional<CountryAnswer>& a, std::optional<bool> same, std::string& line) const {
    std::ostringstream out;
    out << call << "\n";
    if (search)
      ShowSearch(*search, out);
    else
      out << "  search file:  not searched (" << searchProblem << ")\n";
    if (!a) {
      out << "  country file: not read (" << countryProblem_ << ")\n";
    } else if (a->Rule) {
      const CountryEntity& e = rules_->Entities[a->Rule->Entity];
      out << "  country file: " << e.Name << ", " << Zones(a->Rule->Continent, a->Rule->CqZone, a->Rule->ItuZone)
          << ", " << LocatorOf(a->Rule->Latitude, a->Rule->EastLongitude) << "\n"
          << "                by " << DescribeRule(*rules_, *a) << "\n";
    } else {
      out << "  country file: " << DescribeRule(*rules_, *a) << "\n";
    }
    if (same) out << (*same ? "  the two agree\n" : "  the two differ\n");
    line = out.str();
  }

  // The fields a rule decides, built once a rule: a log asks for the same
  // few hundred entities again and again.
  // also: the other entity of an ambiguous key, which follows from the rule.
  const std::string& Fields(const CountryRule& r, const CountryRule* also) {
    const size_t n = size_t(&r - rules_->Rules.data());
    if (fields_.size() != rules_->Rules.size()) fields_.assign(rules_->Rules.size(), std::string());
    std::string& f = fields_[n];
    if (!f.empty()) return f;
    const CountryEntity& e = rules_->Entities[r.Entity];
    const char* rule = r.Exact ? "exact" : "prefix";
    const std::string dxcc = e.Dxcc ? std::to_string(e.Dxcc) : std::string();
    const std::string locator = LocatorOf(r.Latitude, r.EastLongitude);
    if (format_ == Format::Tsv) {
      for (const std::string& x : {Visible(e.Name), std::to_string(r.CqZone), std::to_string(r.ItuZone), r.Continent,
                                   locator, dxcc, Number(r.UtcOffset)})
        (f += '\t') += x;
      ((f += '\t') += rule) += ' ' + Visible(r.Item);
      if (also) f += "; ambiguous: also " + Visible(rules_->Entities[also->Entity].Name);
    } else {
      f = ",\"entity\":" + JsonText(e.Name) + ",\"cq\":" + std::to_string(r.CqZone) +
          ",\"itu\":" + std::to_string(r.ItuZone) + ",\"continent\":" + JsonText(r.Continent) +
          ",\"locator\":" + JsonText(locator) + ",\"dxcc\":" + (dxcc.empty() ? "null" : dxcc) +
          ",\"utc\":" + Number(r.UtcOffset) + ",\"rule\":\"" + rule + "\",\"item\":" + JsonText(r.Item);
      if (also)
        f += ",\"ambiguous\":{\"entity\":" + JsonText(rules_->Entities[also->Entity].Name) +
             ",\"item\":" + JsonText(also->Item) + "}";
    }
    return f;
  }

  void Tsv(const std::string& call, const FoundRecord* found, const std::optional<CountryAnswer>& a,
           std::optional<bool> same, std::string& line) {
    line += call;
    if (a && a->Rule)
      line += Fields(*a->Rule, a->Also);
    else
      (line += "\t\t\t\t\t\t\t\t") += a ? RuleWord(a->Kind) : "";
    (line += '\t') += found ? found->Prefix : "";
    (line += '\t') += found ? Visible(found->Country) : "";
    (line += '\t') += same ? (*same ? "yes" : "no") : "";
    line += '\n';
  }

  void Json(const std::string& call, const FoundRecord* found, const std::optional<CountryAnswer>& a,
            std::optional<bool> same, std::string& line) {
    line += "{\"call\":" + JsonText(call);
    if (a && a->Rule)
      line += Fields(*a->Rule, a->Also);
    else
      line += std::string(",\"entity\":null,\"rule\":") + (a ? JsonText(RuleWord(a->Kind)) : "null");
    line += ",\"search\":";
    if (found)
      line += "{\"prefix\":" + JsonText(found->Prefix) + ",\"entity\":" + JsonText(found->Country) +
              ",\"cq\":" + JsonText(found->CqZone) + ",\"itu\":" + JsonText(found->ItuZone) +
              ",\"locator\":" + JsonText(found->Locator) + "}";
    else
      line += "null";
    line += std::string(",\"agree\":") + (same ? (*same ? "true" : "false") : "null") + "}\n";
  }

  Format format_;
  const CountryRules* rules_;
  bool dxcc_;
  const std::string& countryProblem_;
  int calls_ = 0, resolved_ = 0, compared_ = 0, agree_ = 0, sameEntity_ = 0;
  std::vector<std::string> fields_;  // by rule number, "" until asked for
};

// Reads the country file's rules; nullopt with a message when it cannot.
std::optional<CountryRules> ReadRules(const std::string& countryFile, std::string& problem) {
  std::string text;
  problem = ReadBoundedInput(countryFile, kCountryFileLimits, text, std::cin);
  if (!problem.empty()) return std::nullopt;
  try {
    return ParseCountryRules(text, fs::path(countryFile).filename().string());
  } catch (const CountryRulesError& e) {
    problem = e.message;
  }
  return std::nullopt;
}

// Opens the editor's side, or says why it cannot be searched.
void OpenSearch(const std::string& prefixFile, EditorSearch& search, std::string& problem) {
  std::error_code ec;
  const fs::path p(prefixFile);
  const fs::path dir = p.parent_path();
  if (!fs::is_regular_file(p, ec)) {
    problem = fs::exists(p, ec) ? prefixFile + " is not a file"
                                : "no prefix file " + prefixFile + " (make one with: mrdn-prefix import COUNTRY-FILE)";
  } else if (Lower(p.filename().string()) != "meridan.prf") {
    problem = prefixFile + " is not named meridan.prf: the editor's search reads meridan.prf "
                           "and meridan.pri of one folder";
  } else if (!ExistsAnyCase(dir, "meridan.pri")) {
    problem = "no search file meridan.pri beside " + prefixFile + " (build it with: mrdn-prefix index " +
              prefixFile + ")";
  } else {
    search.Open(dir, problem);
  }
}

constexpr int kFormatOption = 1000, kSummaryOption = 1001, kDxccOption = 1002, kOwnOption = 1003;

// The user's own corrections over the rules: the file asked for, or the
// one beside the prefix list where there is one. false with a message.
bool AddOwn(CountryRules& rules, const std::string& asked, const std::string& prefixFile, std::string& problem) {
  std::error_code ec;
  const std::string name = asked.empty() ? OwnCorrectionsOf(prefixFile) : asked;
  if (asked.empty() && !fs::is_regular_file(name, ec)) return true;
  std::ifstream in(name, std::ios::binary);
  if (fs::is_directory(name, ec) || !in) {
    problem = "cannot open your own corrections " + name + ": " +
              (fs::is_directory(name, ec) ? std::string("it is a folder") : std::strerror(errno));
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    AddOwnCorrections(rules, text.str(), fs::path(name).filename().string());
  } catch (const CountryRulesError& e) {
    problem = Visible(e.message) + " (your own corrections)";
    return false;
  }
  return true;
}

// What lookup's command line asks for.
struct LookupOptions {
  std::string prefixFile = "meridan.prf", countryFile = kDefaultCountryFile, ownFile;
  std::vector<std::string> callFiles, operands;
  Format format = Format::Text;
  bool summary = false, dxcc = false;
};

constexpr int kGoOn = -1;

// kGoOn, or the status to end with (0 after --help, 2 wrong usage).
int ParseLookupOptions(const std::vector<std::string>& args, LookupOptions& o, std::ostream& out,
                       std::ostream& err) {
  ParsedOptions parsed;
  if (!ParseCommandOptions("lookup", args,
                           {{"prefix-file", required_argument, nullptr, 'p'},
                            {"country-file", required_argument, nullptr, 'c'},
                            {"file", required_argument, nullptr, 'f'},
                            {"format", required_argument, nullptr, kFormatOption},
                            {"summary", no_argument, nullptr, kSummaryOption},
                            {"dxcc", no_argument, nullptr, kDxccOption},
                            {"own", required_argument, nullptr, kOwnOption}},
                           "p:c:f:", kUsage, parsed, err))
    return 2;
  if (parsed.Help) {
    out << kUsage;
    return 0;
  }
  for (const auto& [option, value] : parsed.Options) {
    switch (option) {
      case 'p': o.prefixFile = value; break;
      case 'c': o.countryFile = value; break;
      case 'f': o.callFiles.push_back(value); break;
      case kSummaryOption: o.summary = true; break;
      case kDxccOption: o.dxcc = true; break;
      case kOwnOption: o.ownFile = value; break;
      case kFormatOption:
        if (value == "text") {
          o.format = Format::Text;
        } else if (value == "tsv") {
          o.format = Format::Tsv;
        } else if (value == "json") {
          o.format = Format::Json;
        } else {
          err << "mrdn-prefix: lookup: --format is text, tsv or json, not \"" << Visible(value) << "\"\n";
          return 2;
        }
        break;
    }
  }
  o.operands = parsed.Operands;
  return kGoOn;
}

// Every source is opened before anything is looked up: a file that cannot
// be read stops the look-up before its first answer. kGoOn, or the status
// to end with.
int OpenSources(const LookupOptions& o, const LookupInput& input, std::vector<CallSource>& sources,
                std::ostream& err) {
  std::vector<std::string> operands = o.operands;
  if (operands.empty() && o.callFiles.empty()) {
    if (input.terminal || !input.in) {
      err << "mrdn-prefix: lookup: give one or more call signs\n" << kUsage;
      return 2;
    }
    operands.push_back("-");
  }
  bool standardInput = false;
  for (const std::string& c : operands) {
    CallSource s;
    if (c == "-") {
      if (standardInput) continue;  // read once: it is read to its end
      if (!input.in) {
        err << "mrdn-prefix: lookup: no standard input to read\n";
        return 2;
      }
      standardInput = true;
      s.name = "standard input";
      s.lines = input.in->rdbuf();
    } else if (!IsCallText(c)) {
      err << "mrdn-prefix: lookup: \"" << Visible(c) << "\" is not a call sign\n";
      return 2;
    } else {
      s.argument = UpperCase(c);
    }
    sources.push_back(std::move(s));
  }
  for (const std::string& name : o.callFiles) {
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
      err << "mrdn-prefix: lookup: " << name << " is a folder, not a file of calls\n";
      return 1;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      err << "mrdn-prefix: lookup: cannot open " << name << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    CallSource s;
    s.name = name;
    s.file = std::make_unique<DescriptorReader>(fd, true);
    s.lines = s.file.get();
    sources.push_back(std::move(s));
  }
  return kGoOn;
}

// One line of a source into text, at most kLongestCall characters kept
// (tooLong: there were more). The answers so far go out before the reader
// waits for more. false at the end of the source; more: a line may follow.
bool ReadCallLine(std::streambuf& lines, std::string& text, bool& tooLong, bool& more, std::ostream& out) {
  text.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    if (lines.in_avail() <= 0) out.flush();
    const int c = lines.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      more = false;
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (text.size() < kLongestCall)
      text += char(c);
    else
      tooLong = true;
  }
}

// Looks up each call of a source's lines; false when a line held no call
// or the source could not be read to its end.
template <class LookUp>
bool LookUpLines(CallSource& s, LookUp&& lookUp, std::ostream& out, std::ostream& err) {
  bool all = true, more = true, tooLong = false;
  int number = 0;
  std::string text;
  while (more && ReadCallLine(*s.lines, text, tooLong, more, out)) {
    ++number;
    const std::string call = TrimSpace(text);
    if (call.empty() ? !tooLong : call[0] == '#') continue;
    if (tooLong || !IsCallText(call)) {
      err << "mrdn-prefix: lookup: " << s.name << ":" << number << ": \""
          << Visible(tooLong ? call.substr(0, 20) + "..." : call) << "\" is not a call sign\n";
      all = false;
      continue;
    }
    lookUp(UpperCase(call));
  }
  const auto* reader = dynamic_cast<const DescriptorReader*>(s.lines);
  if (const int error = reader ? reader->Error() : 0) {
    err << "mrdn-prefix: lookup: cannot read " << s.name << ": " << std::strerror(error) << "\n";
    all = false;
  }
  return all;
}

}  // namespace

int RunLookup(const std::vector<std::string>& args, const LookupInput& input, std::ostream& out,
              std::ostream& err) {
  LookupOptions o;
  if (const int status = ParseLookupOptions(args, o, out, err); status != kGoOn) return status;
  std::vector<CallSource> sources;
  if (const int status = OpenSources(o, input, sources, err); status != kGoOn) return status;

  std::string countryProblem, searchProblem;
  std::optional<CountryRules> rules = ReadRules(o.countryFile, countryProblem);
  if (rules) {
    std::string problem;
    if (!AddOwn(*rules, o.ownFile, o.prefixFile, problem)) {
      err << "mrdn-prefix: lookup: " << problem << "\n";
      return 1;
    }
  }
  EditorSearch search;
  OpenSearch(o.prefixFile, search, searchProblem);
  if (!searchProblem.empty()) err << "mrdn-prefix: lookup: " << searchProblem << "\n";
  if (!countryProblem.empty()) err << "mrdn-prefix: lookup: " << countryProblem << "\n";
  if (!rules && !search.IsOpen()) return 1;

  Reporter reporter(o.format, rules ? &*rules : nullptr, o.dxcc, countryProblem);
  bool all = true;
  SearchResult found;
  std::string line;
  auto lookUp = [&](const std::string& call) {
    bool searched = false;
    if (search.IsOpen()) {
      searched = search.Find(call, found, searchProblem);
      if (!searched) err << "mrdn-prefix: lookup: " << searchProblem << "\n";
    }
    all &= reporter.Report(call, searched ? &found : nullptr, searchProblem, line);
    out.write(line.data(), std::streamsize(line.size()));
  };
  for (CallSource& s : sources) {
    if (s.lines)
      all &= LookUpLines(s, lookUp, out, err);
    else
      lookUp(s.argument);
  }
  search.Close();
  const std::string closing = reporter.Closing(o.summary);
  out.write(closing.data(), std::streamsize(closing.size()));
  out.flush();
  return all ? 0 : 1;
}

int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  DescriptorReader standardInput(0, false);
  std::istream in(&standardInput);
  return RunLookup(args, {&in, ::isatty(0) == 1}, out, err);
}

}  // namespace tools
