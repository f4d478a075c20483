// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/os/cp437.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixdb/search_file_check.h"
#include "tools/country_file.h"
#include "tools/country_rules.h"
#include "tools/geo_options.h"
#include "tools/input_file.h"
#include "tools/lookup_report.h"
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

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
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
      // As one moment held them: an editor may be saving beside us.
      prefixdb::OpenSearchPairToRead();
      records_ = prefixdb::PrefixRecordCount();
    } catch (const FileLayerError& x) {
      problem = Failure(x);
      Close();
      return false;
    }
    return true;
  }

  bool IsOpen() const { return open_; }
  // Once, after the look-ups: how many distinct stale entries they met,
  // and how to rebuild the search file.
  void TellStale(const std::string& prefixFile, std::ostream& err) const {
    const size_t stale = stale_.size();
    if (stale == 0) return;
    err << "mrdn-prefix: lookup: the search file beside " << Visible(prefixFile) << " is out of date: " << stale
        << (stale == 1 ? " entry names a record that no longer holds its prefix"
                       : " entries name records that no longer hold their prefix")
        << ", passed over (rebuild it with: mrdn-prefix index " << Visible(prefixFile) << ")\n";
  }

  // false with a message when a file error stops the search; it is closed
  // then, and the calls after it are not searched.
  bool Find(const std::string& call, SearchResult& r, std::string& problem) {
    using namespace prefixdb;
    r.Records.clear();
    r.Longest = -1;
    r.Stale = 0;
    try {
      size_t longest = 0;
      const std::vector<int32_t> numbers = FindPrefix(call, records_, &prefixes_);
      for (size_t i = 0; i < numbers.size(); ++i) {
        const int32_t number = numbers[i];
        const PrefixRecord e = ReadPrefixRecord(number);
        // An entry of a search file built for another state of the list
        // names a record that holds another prefix now: the editor passes
        // over it, and so does its column here.
        if (e.Prefix.compare(0, std::string::npos, prefixes_[i].data(), prefixes_[i].size()) != 0) {
          ++r.Stale;
          stale_.emplace(number, std::string(prefixes_[i].data(), prefixes_[i].size()));
          continue;
        }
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
  int32_t records_ = 0;                        // of the prefix file, as counted when opened
  std::vector<std::array<char, 5>> prefixes_;  // the entries' prefixes of one look-up
  std::set<std::pair<int32_t, std::string>> stale_;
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
    problem = fs::exists(p, ec)
                  ? prefixFile + " is not a file"
                  : "no prefix file " + prefixFile + " (make one with: mrdn-prefix import COUNTRY-FILE)";
  } else if (Lower(p.filename().string()) != "meridan.prf") {
    problem = prefixFile +
              " is not named meridan.prf: the editor's search reads meridan.prf "
              "and meridan.pri of one folder";
  } else if (!ExistsAnyCase(dir, "meridan.pri")) {
    problem =
        "no search file meridan.pri beside " + prefixFile + " (build it with: mrdn-prefix index " + prefixFile + ")";
  } else if (std::string big = SizeProblem(prefixFile, kPrefixFileLimits, fs::file_size(p, ec)); !big.empty()) {
    problem = big;  // as index and check refuse it: the search reads the list whole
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
int ParseLookupOptions(const std::vector<std::string>& args, LookupOptions& o, std::ostream& out, std::ostream& err) {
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
    if (text.size() < kLongestCall) text += char(c);
    else tooLong = true;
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

int RunLookup(const std::vector<std::string>& args, const LookupInput& input, std::ostream& out, std::ostream& err) {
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
    if (s.lines) all &= LookUpLines(s, lookUp, out, err);
    else lookUp(s.argument);
  }
  search.Close();
  search.TellStale(o.prefixFile, err);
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
