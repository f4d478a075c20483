// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/prefix_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "platform/command_line.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/runerror.h"
#include "platform/whole_file.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixdb/search_file_check.h"
#include "tools/country_diff.h"
#include "tools/country_file.h"
#include "tools/distance.h"
#include "tools/input_file.h"
#include "tools/list_writer.h"
#include "tools/lookup.h"
#include "tools/map.h"

#ifndef MRDN_VERSION
#define MRDN_VERSION "0"
#endif

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultPrefixFile = "meridan.prf";
constexpr size_t kRecord = prefixdb::kRecordLength;

std::istream* standardInput = &std::cin;

std::ostream& Error(std::ostream& err) { return err << "mrdn-prefix: "; }

// ---- reading and writing whole files -------------------------------------

std::string Shown(const std::string& name) { return ShownInput(name); }

// The whole of name ("-": standard input), within limits; false after a
// message.
bool ReadInput(const std::string& name, const InputLimits& limits, std::string& text, std::ostream& err) {
  const std::string problem = ReadBoundedInput(name, limits, text, *standardInput);
  if (problem.empty()) return true;
  Error(err) << problem << "\n";
  return false;
}

bool IsFile(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a new prefix list may go: nothing there, or (with force) a file.
bool TargetAllowed(const std::string& output, bool force, std::ostream& err) {
  if (output == "-") return true;
  if (std::string kind = dos::NonFileKind(output); !kind.empty()) {
    Error(err) << Visible(output) << " is " << kind << ", not a file; it is left as it is\n";
    return false;
  }
  if (IsFile(output) && !force) {
    Error(err) << Visible(output) << " already holds a prefix list: --force replaces it (the old one is kept as "
               << Visible(output) << ".bak); update brings it up to date keeping your edits\n";
    return false;
  }
  return true;
}

// Writes bytes to output ("-": standard output) as one whole-file
// replacement; backup: keep the old file as output.bak.
bool WriteOutput(const std::string& output, const std::string& bytes, bool backup, std::ostream& out,
                 std::ostream& err) {
  if (output == "-") {
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    return bool(out);
  }
  const std::string failed =
      dos::ReplaceWholeFile(output, bytes, backup && IsFile(output) ? output + ".bak" : "");
  if (!failed.empty()) {
    Error(err) << Visible(failed) << "\n";
    return false;
  }
  return true;
}

// ---- the prefix file beside its search file --------------------------------

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool NamedPrefixFile(const std::string& name) { return Lower(fs::path(name).filename().string()) == "meridan.prf"; }

// A run-time error of the file layer inside a tool command.
struct FileLayerError {
  int number;
};

// What a run-time error number of the file layer means, for a shell user.
std::string FileErrorWords(int number) {
  switch (number) {
    case 7: return "out of memory";
    case 24: return "the device did not answer in time";
    case 53: return "no such file";
    case 57: return "a read or write error of the disk";
    case 61: return "the disk is full";
    case 62: return "a read past the end of the file";
    case 67: return "too many files open";
    case 68: return "the device is not available";
    case 70: return "access denied (a read-only file or disk, or no permission)";
    case 71: return "no disk in the drive";
    case 72: return "the disk is damaged";
    case 75: return "it cannot be opened as a file (a folder stands there?)";
    case 76: return "its folder is not there";
    default: return "the file layer failed";
  }
}

// Runs body with the prefix-list editor's files in dir: the current
// directory is dir for the time of the call. A run-time error names the
// file body says it is working on.
template <class F>
int InDirectory(const fs::path& dir, std::string& working, std::ostream& err, F&& body) {
  const fs::path old = fs::current_path();
  std::error_code ec;
  fs::current_path(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) {
    Error(err) << "cannot enter " << Visible(dir.string()) << ": " << ec.message() << "\n";
    return 1;
  }
  platform::ArmErrorHandler([](int number, int) -> bool { throw FileLayerError{number}; });
  int status;
  try {
    status = body();
  } catch (const FileLayerError& e) {
    Error(err) << Visible(working) << ": " << FileErrorWords(e.number) << " (file error " << e.number << ")\n";
    status = 1;
  }
  dos::CloseAll();
  platform::DisarmErrorHandler();
  fs::current_path(old, ec);
  return status;
}

// The prefix file of index and check: an existing file named meridan.prf,
// whose folder holds its search file.
bool SplitPrefixPath(const std::string& prefixFile, fs::path& dir, std::ostream& err) {
  if (prefixFile == "-") {
    Error(err) << "the search file lies beside a prefix file in a folder; standard input has none\n";
    return false;
  }
  struct stat st;
  if (::stat(prefixFile.c_str(), &st) != 0) {
    Error(err) << Visible(prefixFile) << ": no such prefix file\n";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Error(err) << Visible(prefixFile) << " is " << (S_ISDIR(st.st_mode) ? "a directory" : "not a regular file")
               << ", not a prefix file\n";
    return false;
  }
  if (!NamedPrefixFile(prefixFile)) {
    Error(err) << Visible(prefixFile) << ": the editor keeps its search file only beside a prefix file named "
               << "meridan.prf; name it so (or copy it into a folder of its own as meridan.prf)\n";
    return false;
  }
  // The search file indexes every record: a file far beyond the largest
  // list would take minutes and a search file of hundreds of megabytes.
  if (std::string big = SizeProblem(prefixFile, kPrefixFileLimits, static_cast<unsigned long long>(st.st_size));
      !big.empty()) {
    Error(err) << big << "\n";
    return false;
  }
  dir = fs::path(prefixFile).parent_path();
  return true;
}

// The search file in dir, whatever the case of its name (the file layer
// finds it so); empty when there is none.
fs::path SearchFileIn(const fs::path& dir) {
  std::error_code ec;
  const fs::path where = dir.empty() ? fs::path(".") : dir;
  if (fs::symlink_status(where / "meridan.pri", ec).type() != fs::file_type::not_found) return where / "meridan.pri";
  for (const auto& entry : fs::directory_iterator(where, ec))
    if (Lower(entry.path().filename().string()) == "meridan.pri") return entry.path();
  return {};
}

// ---- record images -----------------------------------------------------------

// The prefix file's own layout.
using prefixdb::RecordField;
constexpr auto& kFields = prefixdb::kRecordFields;
constexpr size_t kComputed = prefixdb::kFiguresOffset, kComputedWidth = prefixdb::kFiguresWidth;
// Azimuth and Distance, which the distance pass works out.
bool Computed(const RecordField& f) {
  return f.Offset >= prefixdb::kFiguresOffset && f.Offset < prefixdb::kFiguresOffset + prefixdb::kFiguresWidth;
}

std::vector<std::string> SplitRecords(const std::string& bytes) {
  std::vector<std::string> records;
  for (size_t at = 0; at < bytes.size(); at += kRecord) {
    std::string r = bytes.substr(at, kRecord);
    r.resize(kRecord, ' ');
    records.push_back(r);
  }
  return records;
}

std::string Justified(const std::string& value, const RecordField& f) {
  const size_t width = size_t(f.Width);
  const std::string pad(width - std::min(width, value.size()), ' ');
  return f.Right ? pad + value : value + pad;
}

std::string FieldOf(const std::string& image, const RecordField& f) {
  return std::string(prefixdb::FieldIn(image, f));
}

// The field without its padding.
std::string Unpadded(const std::string& value, bool left) {
  size_t a = 0, b = value.size();
  if (left)
    while (b > a && value[b - 1] == ' ') --b;
  else
    while (a < b && value[a] == ' ') ++a;
  return value.substr(a, b - a);
}

std::string RecordOf(const CountryPrefix& r) {
  return Justified(r.Prefix, kFields[0]) + Justified(r.Country, kFields[1]) + Justified(r.CqZone, kFields[2]) +
         Justified(r.ItuZone, kFields[3]) + std::string(kComputedWidth, ' ') +
         Justified(r.Locator, prefixdb::kLocatorField);
}

// ---- commands ----------------------------------------------------------------

struct Option {
  const char* name;
  bool takesValue;
  char letter;
};

// What a command's command line held.
struct Parsed {
  std::map<char, std::string> values;
  std::vector<std::string> operands;
  bool Has(char c) const { return values.count(c) != 0; }
  std::string Value(char c, const std::string& otherwise) const {
    auto it = values.find(c);
    return it == values.end() ? otherwise : it->second;
  }
};

constexpr int kParsed = -1;

int Usage(std::ostream& err, const std::string& problem, const char* synopsis) {
  Error(err) << Visible(problem) << "\n" << "usage: mrdn-prefix " << synopsis << "\n";
  return 2;
}

// Parses a command's options and operands (minOperands..maxOperands);
// kParsed, or the status to end with (0 after --help, 2 wrong usage).
int ParseCommand(const char* word, const std::vector<std::string>& args, std::vector<Option> options,
                 size_t minOperands, size_t maxOperands, const char* synopsis, const char* help, Parsed& parsed,
                 std::ostream& out, std::ostream& err) {
  options.push_back({"help", false, 'h'});
  std::vector<option> longs;
  std::string shorts = ":";
  for (const Option& o : options) {
    longs.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr, o.letter});
    shorts += o.letter;
    if (o.takesValue) shorts += ':';
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  platform::CommandLine line(word, args);
  for (int c; (c = line.Next(shorts.c_str(), longs.data())) != -1;) {
    if (c == 'h') {
      out << "usage: mrdn-prefix " << synopsis << "\n" << help;
      return 0;
    }
    if (c == '?') return Usage(err, "unknown option " + line.Refused() + " for " + word, synopsis);
    if (c == ':') return Usage(err, line.Refused() + " needs a value", synopsis);
    parsed.values[char(c)] = line.Value();
  }
  parsed.operands = line.Operands();
  if (parsed.operands.size() < minOperands)
    return Usage(err, std::string(word) + " needs " + (std::string(word) == "import-csv" ? "a CSV file" : "a country file (cty.dat or cty.csv)"), synopsis);
  if (parsed.operands.size() > maxOperands)
    return Usage(err, "too many arguments for " + std::string(word) + ": " + parsed.operands[maxOperands], synopsis);
  return kParsed;
}

// Reads and parses a country file; false after a message.
bool ReadCountryFile(const std::string& input, std::vector<CountryPrefix>& records, ImportSummary& summary,
                     std::ostream& err) {
  std::string text;
  if (!ReadInput(input, kCountryFileLimits, text, err)) return false;
  try {
    records = ParseCountryFile(text, input == "-" ? "standard input" : input, summary);
  } catch (const CountryFileError& e) {
    Error(err) << e.message << "\n";
    return false;
  }
  if (records.empty()) {
    Error(err) << Shown(input) << ": no prefix could be stored\n";
    return false;
  }
  return true;
}

// The prefixes of the user's own corrections beside prefixFile, where
// there are any, in place of the country file's records of the same
// prefix, or after them. false with a message when the file is damaged.
bool ApplyOwnCorrections(const std::string& prefixFile, std::vector<CountryPrefix>& records, std::ostream& info,
                         std::ostream& err) {
  if (prefixFile == "-") return true;
  const std::string own = OwnCorrectionsOf(prefixFile);
  if (!IsFile(own)) return true;
  std::string text;
  if (!ReadInput(own, kCountryFileLimits, text, err)) return false;
  std::vector<CountryPrefix> mine;
  ImportSummary ignored;
  try {
    mine = ParseCountryFile(text, own, ignored);
  } catch (const CountryFileError& e) {
    Error(err) << e.message << " (your own corrections)\n";
    return false;
  }
  std::unordered_map<std::string, std::vector<size_t>> byPrefix;
  for (size_t i = 0; i < records.size(); ++i) byPrefix[records[i].Prefix].push_back(i);
  int replaced = 0, added = 0;
  for (const CountryPrefix& m : mine) {
    const auto it = byPrefix.find(m.Prefix);
    if (it == byPrefix.end()) {
      byPrefix[m.Prefix].push_back(records.size());
      records.push_back(m);
      ++added;
      continue;
    }
    for (size_t i : it->second) records[i] = m;
    ++replaced;
  }
  info << Visible(own) << ": your own corrections, " << replaced << " prefixes in place of the country file's, "
       << added << " added\n";
  return true;
}

int BuildIndexOf(const std::string& prefixFile, std::ostream& out, std::ostream& err) {
  fs::path dir;
  if (!SplitPrefixPath(prefixFile, dir, err)) return 1;
  std::string working = (dir / "meridan.pri").string();
  return InDirectory(dir, working, err, [&] {
    using namespace prefixdb;
    OpenPrefixFile();
    const int32_t records = PrefixRecordCount();
    OpenSearchFile();
    RebuildSearchFile(records);
    const int32_t nodes = SearchNodeCount();
    CloseSearchFile();
    ClosePrefixFile();
    out << Visible((dir / "meridan.pri").string()) << ": " << nodes << " nodes for " << records
        << " prefix records\n";
    return 0;
  });
}

// The search file beside a list named meridan.prf, built for the list just
// written: an older one indexes the list that was there before (its record
// numbers name other records), and without one the editor's Edit finds
// nothing.
int MendSearchFile(const std::string& output, std::ostream& out, std::ostream& err) {
  if (output == "-" || !NamedPrefixFile(output)) return 0;
  return BuildIndexOf(output, out, err);
}

const char* const kImportSynopsis = "import COUNTRY-FILE [--out FILE] [--force] [--literal] [--wait]";
const char* const kImportHelp =
    "Builds a prefix list (default meridan.prf) from a country file, cty.dat or\n"
    "cty.csv, told apart by their content; - reads standard input, --out - writes\n"
    "standard output. One record per prefix; exact calls and prefixes longer than\n"
    "five characters are skipped and counted.\n"
    "For the editor's search, which walks only a call's two-letter bucket, the\n"
    "calls of a one-letter prefix (K, W, I, R, ...) get records of their own: KA\n"
    "to KZ where the file lists no prefix beginning so, and where it does (KH6)\n"
    "the longer KH0, KHA ... it lists none beginning with, each with the fields of\n"
    "the country file's longest prefix of it. No call finds more records than before.\n"
    "  --out FILE  the prefix file to write (default meridan.prf)\n"
    "  --force     replace an existing prefix file; the old one is kept as FILE.bak\n"
    "  --literal   only the country file's own prefixes, no records for the search\n"
    "  --wait      wait while the prefix-list editor has the list open (default: refuse)\n"
    "Your own corrections, in cty.dat or cty.csv syntax in FILE.own beside the\n"
    "list, take the place of the country file's records of their prefixes.\n"
    "What was imported is kept beside the list as FILE.imported, so that update\n"
    "can tell the country file's changes from your own. The search file meridan.pri\n"
    "is built beside a list named meridan.prf, so that the editor's Edit finds it.\n"
    "A gzipped country file (cty.dat.gz, cty.csv.gz, as downloaded) is read as the\n"
    "plain one; import and update take at most 16 MiB of text.\n"
    "Newer country files: the country file's author publishes them on the web every\n"
    "few weeks to months; Debian's hamradio-files package (in\n"
    "/usr/share/hamradio-files) follows only now and then.\n";

const char* const kUpdateSynopsis = "update COUNTRY-FILE [--drop] [--literal] [--wait] [PREFIX-FILE]";
const char* const kUpdateHelp =
    "Brings a prefix list (default meridan.prf) up to date with a newer country file\n"
    "without losing your own work. It compares three states: the list as it is, the\n"
    "country file as imported last time (kept beside the list as PREFIX-FILE.imported)\n"
    "and the new country file.\n"
    "  - prefixes the country file changed and you did not are updated in place;\n"
    "  - prefixes you edited keep your values field by field: a field only the\n"
    "    country file changed takes its new value, a field you changed keeps\n"
    "    yours; each is reported with what the country file now says;\n"
    "  - new prefixes are appended; prefixes you deleted stay deleted;\n"
    "  - prefixes the country file dropped are kept and listed (--drop removes them);\n"
    "  - Azimuth and Distance stay where the Locator is unchanged and are blanked\n"
    "    where it changed (run the editor's distance pass again).\n"
    "Your own corrections in PREFIX-FILE.own are laid over the country file again.\n"
    "The old list is kept as PREFIX-FILE.bak and the search file is built again.\n"
    "Without a PREFIX-FILE.imported every record that differs from the country file\n"
    "counts as your edit.\n"
    "  --drop      remove the prefixes the country file no longer has\n"
    "  --literal   the country file's own prefixes only (see import)\n"
    "  --wait      wait while the prefix-list editor has the list open (default: refuse)\n";

const char* const kExportSynopsis = "export-csv [PREFIX-FILE] [--out FILE|-]";
const char* const kExportHelp =
    "Writes a prefix file (default meridan.prf; - reads standard input) as CSV in\n"
    "UTF-8, one line per record under a line of the field names, to FILE or to\n"
    "standard output. import-csv reads it back into the same bytes.\n"
    "  --out FILE  the CSV file to write (default and -: standard output)\n";

const char* const kImportCsvSynopsis = "import-csv CSV-FILE|- [--out FILE] [--force] [--wait]";
const char* const kImportCsvHelp =
    "Builds a prefix file (default meridan.prf) from a CSV file as export-csv writes\n"
    "it, for instance after editing it in a spreadsheet; - reads standard input.\n"
    "Letters outside code page 437 become their plain letters, prefixes upper case.\n"
    "  --out FILE  the prefix file to write (default meridan.prf; - standard output)\n"
    "  --force     replace an existing prefix file; the old one is kept as FILE.bak\n"
    "  --wait      wait while the prefix-list editor has the list open (default: refuse)\n";

const char* const kIndexSynopsis = "index [--wait] [PREFIX-FILE]";
const char* const kIndexHelp =
    "Builds the search file meridan.pri beside a prefix file named meridan.prf\n"
    "(default: the one in the current folder).\n"
    "  --wait      wait while the prefix-list editor has the list open (default: refuse)\n";

const char* const kCheckSynopsis = "check [PREFIX-FILE]";
const char* const kCheckHelp =
    "Checks a prefix file named meridan.prf and the search file meridan.pri beside\n"
    "it against each other; status 0 when they agree, 1 when they do not.\n";

void PrintImportSummary(const std::string& input, const std::string& output, const ImportSummary& summary,
                        std::ostream& info) {
  info << Visible(output == "-" ? "standard output" : output) << ": " << summary.prefixes
       << " prefix records from " << summary.entities << " entities of " << Shown(input) << "\n";
  info << "skipped: " << summary.exactCalls << " exact calls, " << summary.tooLong
       << " prefixes longer than five characters";
  for (size_t i = 0; i < summary.tooLongExamples.size(); ++i)
    info << (i == 0 ? " (" : " ") << Visible(summary.tooLongExamples[i]);
  if (!summary.tooLongExamples.empty())
    info << (summary.tooLong > int32_t(summary.tooLongExamples.size()) ? " ...)" : ")");
  info << "\n";
  if (summary.searchRecords)
    info << "added for the editor's search: " << summary.searchRecords
         << " records of one-letter prefixes' calls (--literal leaves them out)\n";
}

// ---- the list and its imported state, a pair -------------------------------
//
// update tells the user's edits from the country file's changes by the state
// kept beside the list, so a list and a state that do not belong together (a
// kill or a power cut between their two replacements) would turn the
// country file's changes into "your edits". The state therefore ends in a
// stamp line: a hash of the list written with it, of the list it replaced
// and of the state file it replaced, which is kept as FILE.imported.bak.
// The state is replaced first and the list second, each through a scratch
// file on disk before its rename. A list whose hash is that of the list
// replaced, and not that of the new one, is the old list: the replacement
// was cut short, and the old list's own state is the one kept in .bak.

constexpr size_t kStampLength = 70;  // "pair list=<16> was=<16> base=<16>\n"
const std::string kNoHash(16, '-');

std::string HashOf(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) hex[size_t(i)] = digits[h & 15];
  return hex;
}

struct Stamp {
  std::string list, was, base;  // 16 hex digits, or kNoHash
};

std::string StampLine(const Stamp& s) { return "pair list=" + s.list + " was=" + s.was + " base=" + s.base + "\n"; }

// A state file's records and stamp; false when it is neither a stamped
// state nor one of whole records from before stamps.
bool SplitState(const std::string& bytes, std::string& records, Stamp& stamp, bool& stamped) {
  stamped = false;
  if (bytes.size() % kRecord == 0) {
    records = bytes;
    return true;
  }
  if (bytes.size() < kStampLength || (bytes.size() - kStampLength) % kRecord != 0) return false;
  const std::string line = bytes.substr(bytes.size() - kStampLength);
  auto field = [&](size_t at, const char* name, std::string& value) {
    const std::string key = name;
    if (line.compare(at, key.size(), key) != 0) return false;
    value = line.substr(at + key.size(), 16);
    return value.find_first_not_of(value == kNoHash ? "-" : "0123456789abcdef") == std::string::npos;
  };
  if (line.compare(0, 5, "pair ") != 0 || line.back() != '\n' || !field(5, "list=", stamp.list) ||
      !field(26, " was=", stamp.was) || !field(47, " base=", stamp.base))
    return false;
  records = bytes.substr(0, bytes.size() - kStampLength);
  stamped = true;
  return true;
}

std::string StateBackupOf(const std::string& prefixFile) { return ImportedStateOf(prefixFile) + ".bak"; }

// The imported state that goes with the list as it stands (listBytes).
struct PairState {
  bool have = false;      // records to compare with
  std::string records;    // what was imported, whole records
  bool haveFile = false;  // the state file they came from, kept by the next replacement
  std::string file;
};

enum class PairStatus { Found, Missing, Damaged, Refused };

PairStatus ReadPairState(const std::string& prefixFile, const std::string& listBytes, PairState& pair,
                         std::ostream& out, std::ostream& err) {
  const std::string state = ImportedStateOf(prefixFile), backup = StateBackupOf(prefixFile);
  if (!IsFile(state)) return PairStatus::Missing;
  std::string bytes, records;
  Stamp stamp;
  bool stamped = false;
  std::ostringstream quiet;
  if (!ReadInput(state, kPrefixFileLimits, bytes, quiet) || !SplitState(bytes, records, stamp, stamped))
    return PairStatus::Damaged;
  const std::string now = HashOf(listBytes);
  if (!stamped || now == stamp.list || now != stamp.was) {
    pair = {true, records, true, bytes};
    return PairStatus::Found;
  }
  // The list is still the one the last import or update replaced.
  out << Visible(prefixFile) << " is as it was before an import or update that was cut short; "
      << Visible(state) << " is that run's, not this list's\n";
  if (stamp.base == kNoHash) {
    out << "the list had no imported state before it: every record that differs from the country file counts "
        << "as your edit\n";
    return PairStatus::Missing;
  }
  std::string old, oldRecords;
  Stamp oldStamp;
  if (!IsFile(backup) || !ReadInput(backup, kPrefixFileLimits, old, quiet) || HashOf(old) != stamp.base ||
      !SplitState(old, oldRecords, oldStamp, stamped)) {
    Error(err) << "the imported state of that list, " << Visible(backup)
               << ", is missing or not the one replaced; nothing is changed (import --force starts afresh)\n";
    return PairStatus::Refused;
  }
  out << "the list's own imported state is taken from " << Visible(backup) << "\n";
  pair = {true, oldRecords, true, old};
  return PairStatus::Found;
}

// Each name the pair's replacement writes must be a file or nothing: all
// are checked before the first is replaced.
bool PairTargetsAllowed(const std::string& prefixFile, std::ostream& err) {
  for (const std::string& name : {prefixFile, prefixFile + ".bak", ImportedStateOf(prefixFile),
                                  StateBackupOf(prefixFile)}) {
    if (std::string kind = dos::NonFileKind(name); !kind.empty()) {
      Error(err) << Visible(name) << " is " << kind << ", not a file; " << Visible(prefixFile)
                 << " and its imported state are left as they are\n";
      return false;
    }
  }
  return true;
}

// Replaces the list by listBytes and its imported state by records, keeping
// the old list as FILE.bak and the state the old list went with (pair.file)
// as FILE.imported.bak.
bool ReplacePair(const std::string& prefixFile, const std::string& listBytes, const std::string& records,
                 const PairState& pair, std::ostream& err) {
  if (!PairTargetsAllowed(prefixFile, err)) return false;
  std::string old;
  const bool hadList = IsFile(prefixFile);
  if (hadList && !ReadInput(prefixFile, kPrefixFileLimits, old, err)) return false;
  const Stamp stamp{HashOf(listBytes), hadList ? HashOf(old) : kNoHash, pair.haveFile ? HashOf(pair.file) : kNoHash};
  const std::string state = ImportedStateOf(prefixFile);
  std::string oldState;
  const bool hadState = IsFile(state);
  if (hadState && !ReadInput(state, kPrefixFileLimits, oldState, err)) return false;
  std::string failed;
  if (hadList) failed = dos::ReplaceWholeFile(prefixFile + ".bak", old);
  if (failed.empty() && pair.haveFile) failed = dos::ReplaceWholeFile(StateBackupOf(prefixFile), pair.file);
  if (failed.empty()) failed = dos::ReplaceWholeFile(state, records + StampLine(stamp));
  if (failed.empty()) {
    failed = dos::ReplaceWholeFile(prefixFile, listBytes);
    // A list that could not be replaced keeps the state it had.
    if (!failed.empty() && hadState) dos::ReplaceWholeFile(state, oldState);
    if (!failed.empty() && !hadState) ::unlink(state.c_str());
  }
  if (failed.empty()) return true;
  Error(err) << Visible(failed) << "\n";
  return false;
}

}  // namespace

void SetStandardInput(std::istream* in) { standardInput = in ? in : &std::cin; }

std::string ImportedStateOf(const std::string& prefixFile) { return prefixFile + ".imported"; }

std::string OwnCorrectionsOf(const std::string& prefixFile) { return prefixFile + ".own"; }

int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("import", args,
                           {{"out", true, 'o'}, {"force", false, 'f'}, {"literal", false, 'l'},
                            {"wait", false, 'w'}},
                           1, 1, kImportSynopsis, kImportHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string input = p.operands[0], output = p.Value('o', kDefaultPrefixFile);
  ListWriter writer;
  if (!writer.Hold(output, p.Has('w'), err)) return 1;
  std::ostream& info = output == "-" ? err : out;
  std::vector<CountryPrefix> records;
  ImportSummary summary;
  if (!ReadCountryFile(input, records, summary, err)) {
    if (output != "-") Error(err) << Visible(output) << " is left as it was\n";
    return 1;
  }
  if (!ApplyOwnCorrections(output, records, info, err)) {
    Error(err) << Visible(output) << " is left as it was\n";
    return 1;
  }
  if (!p.Has('l')) summary.searchRecords = AddSearchRecords(records);
  if (!TargetAllowed(output, p.Has('f'), err)) return 1;
  std::string bytes;
  bytes.reserve(records.size() * kRecord);
  for (const CountryPrefix& r : records) bytes += RecordOf(r);
  std::vector<CountryPrefix>().swap(records);  // not held while the files are written
  if (output == "-") {
    if (!WriteOutput(output, bytes, false, out, err)) return 1;
  } else {
    if (!PairTargetsAllowed(output, err)) return 1;
    // The state the old list goes with is kept, so that a replacement cut
    // short can still be told from the user's edits.
    PairState pair;
    std::string old;
    std::ostringstream quiet;
    if (IsFile(output) && ReadInput(output, kPrefixFileLimits, old, quiet))
      ReadPairState(output, old, pair, quiet, quiet);
    if (!ReplacePair(output, bytes, bytes, pair, err)) return 1;
  }
  PrintImportSummary(input, output, summary, info);
  return MendSearchFile(output, out, err);
}

namespace {

std::vector<std::string> Records(const std::string& bytes) { return SplitRecords(bytes); }

// A record's prefix and how many records before it have the same one: the
// key under which the three states are compared, the five bytes of the
// prefix field and the count in one number, so that a list of a million
// prefixes is keyed in one hashed table.
using Key = uint64_t;
uint64_t PrefixBits(const std::string& record) {
  uint64_t bits = 0;
  for (const char c : prefixdb::FieldIn(record, prefixdb::kPrefixField))
    bits = bits << 8 | static_cast<unsigned char>(c);
  return bits;
}
Key KeyOf(const std::string& record, std::unordered_map<uint64_t, uint32_t>& seen) {
  const uint64_t prefix = PrefixBits(record);
  return prefix | uint64_t(seen[prefix]++) << 40;
}
std::unordered_map<Key, size_t> KeysOf(const std::vector<std::string>& records) {
  std::unordered_map<Key, size_t> keys;
  std::unordered_map<uint64_t, uint32_t> seen;
  keys.reserve(records.size());
  seen.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) keys.emplace(KeyOf(records[i], seen), i);
  return keys;
}

// Equal in what the country file gives (all but Azimuth and Distance).
bool SameImported(const std::string& a, const std::string& b) {
  return a.compare(0, kComputed, b, 0, kComputed) == 0 &&
         a.compare(kComputed + kComputedWidth, std::string::npos, b, kComputed + kComputedWidth) == 0;
}

std::string Differences(const std::string& yours, const std::string& theirs) {
  std::string d;
  for (const RecordField& f : kFields) {
    if (Computed(f)) continue;
    const std::string a = FieldOf(yours, f), b = FieldOf(theirs, f);
    if (a == b) continue;
    d += (d.empty() ? "" : "; ") + std::string(f.Name) + " \"" + platform::Cp437ToUtf8(Unpadded(a, !f.Right)) +
         "\" (country file: \"" + platform::Cp437ToUtf8(Unpadded(b, !f.Right)) + "\")";
  }
  return Visible(d);
}

std::string Trimmed(const std::string& image) {
  return Visible(Unpadded(FieldOf(image, prefixdb::kPrefixField), true));
}

struct UpdateResult {
  std::string bytes;
  std::string keptDropped;  // what was imported of the dropped prefixes the list keeps
  int updated = 0, edited = 0, added = 0, unchanged = 0, stayDeleted = 0;
  std::vector<std::string> editReports, dropped;
};

UpdateResult MergeUpdate(const std::vector<std::string>& current, const std::vector<std::string>& base,
                         bool haveBase, const std::vector<std::string>& fresh, bool drop) {
  UpdateResult r;
  const auto baseKeys = KeysOf(base), freshKeys = KeysOf(fresh), currentKeys = KeysOf(current);
  std::unordered_map<uint64_t, uint32_t> seen;
  seen.reserve(current.size());
  for (const std::string& cur : current) {
    const Key key = KeyOf(cur, seen);
    const auto b = baseKeys.find(key), f = freshKeys.find(key);
    const std::string* was = b == baseKeys.end() ? nullptr : &base[b->second];
    if (f == freshKeys.end()) {
      // Not in the country file: dropped by it, or a record of the user's own.
      if (!haveBase || was) {
        r.dropped.push_back(Trimmed(cur));
        if (drop) continue;
        r.keptDropped += was ? *was : cur;
      }
      r.bytes += cur;
      continue;
    }
    const std::string& now = fresh[f->second];
    const bool yours = was ? !SameImported(cur, *was) : !SameImported(cur, now);
    if (SameImported(cur, now)) {
      ++r.unchanged;
      r.bytes += cur;
    } else if (yours && was) {
      // Field by field: a field only you changed keeps your value, a field
      // only the country file changed takes the new one, and a field both
      // changed keeps yours and is reported.
      std::string next = cur, taken;
      for (const RecordField& field : kFields) {
        if (&field == &prefixdb::kPrefixField || Computed(field)) continue;
        const std::string mine = FieldOf(cur, field), before = FieldOf(*was, field), theirs = FieldOf(now, field);
        if (mine != before || theirs == before) continue;
        next.replace(size_t(field.Offset), size_t(field.Width), theirs);
        taken += (taken.empty() ? "" : "; ") + std::string(field.Name) + " \"" +
                 platform::Cp437ToUtf8(Unpadded(theirs, !field.Right)) + "\"";
      }
      // A moved locator leaves the distance pass's figures behind.
      if (FieldOf(next, prefixdb::kLocatorField) != FieldOf(cur, prefixdb::kLocatorField))
        next.replace(kComputed, kComputedWidth, kComputedWidth, ' ');
      if (SameImported(next, now)) {
        ++r.updated;  // your edits were the country file's own
        r.bytes += next;
        continue;
      }
      ++r.edited;
      std::string report = "kept your edit of " + Trimmed(cur) + ": " + Differences(next, now);
      if (!taken.empty()) report += "; taken from the country file: " + Visible(taken);
      r.editReports.push_back(report);
      r.bytes += next;
    } else if (yours) {
      ++r.edited;
      r.editReports.push_back("kept your edit of " + Trimmed(cur) + ": " + Differences(cur, now));
      r.bytes += cur;
    } else {
      ++r.updated;
      std::string next = now;
      if (FieldOf(cur, prefixdb::kLocatorField) == FieldOf(now, prefixdb::kLocatorField))
        next.replace(kComputed, kComputedWidth, cur, kComputed, kComputedWidth);
      r.bytes += next;
    }
  }
  std::unordered_map<uint64_t, uint32_t> freshSeen;
  freshSeen.reserve(fresh.size());
  for (const std::string& now : fresh) {
    const Key key = KeyOf(now, freshSeen);
    if (currentKeys.count(key)) continue;
    if (haveBase && baseKeys.count(key)) {
      ++r.stayDeleted;  // the user deleted it since the last import
      continue;
    }
    ++r.added;
    r.bytes += now;
  }
  return r;
}

}  // namespace

int RunUpdate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("update", args, {{"drop", false, 'd'}, {"literal", false, 'l'}, {"wait", false, 'w'}}, 1, 2,
                           kUpdateSynopsis, kUpdateHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string input = p.operands[0];
  const std::string prefixFile = p.operands.size() > 1 ? p.operands[1] : kDefaultPrefixFile;
  if (prefixFile == "-") return Usage(err, "update changes a prefix file in place, not standard input", kUpdateSynopsis);
  ListWriter writer;
  if (!writer.Hold(prefixFile, p.Has('w'), err)) return 1;
  if (std::string kind = dos::NonFileKind(prefixFile); !kind.empty()) {
    Error(err) << Visible(prefixFile) << " is " << kind << ", not a prefix file\n";
    return 1;
  }
  if (!IsFile(prefixFile)) {
    Error(err) << Visible(prefixFile) << ": no such prefix file (import builds a new one)\n";
    return 1;
  }
  std::vector<CountryPrefix> records;
  ImportSummary summary;
  if (!ReadCountryFile(input, records, summary, err)) {
    Error(err) << Visible(prefixFile) << " is left as it was\n";
    return 1;
  }
  if (!ApplyOwnCorrections(prefixFile, records, out, err)) {
    Error(err) << Visible(prefixFile) << " is left as it was\n";
    return 1;
  }
  if (!p.Has('l')) summary.searchRecords = AddSearchRecords(records);
  std::string currentBytes, baseBytes, freshBytes;
  if (!ReadInput(prefixFile, kPrefixFileLimits, currentBytes, err)) return 1;
  if (!PairTargetsAllowed(prefixFile, err)) return 1;
  const std::string state = ImportedStateOf(prefixFile);
  PairState pair;
  const PairStatus status = ReadPairState(prefixFile, currentBytes, pair, out, err);
  if (status == PairStatus::Refused) return 1;
  const bool haveBase = pair.have;
  baseBytes = pair.records;
  if (status == PairStatus::Damaged) {
    Error(err) << Visible(state) << " is damaged; every record that differs from the country file counts as "
               << "your edit\n";
  } else if (status == PairStatus::Missing && !IsFile(state)) {
    out << "no " << Visible(state) << " from an earlier import: every record that differs from the country "
        << "file counts as your edit\n";
  }
  freshBytes.reserve(records.size() * kRecord);
  for (const CountryPrefix& r : records) freshBytes += RecordOf(r);
  std::vector<CountryPrefix>().swap(records);  // the merge works on the bytes
  const UpdateResult r =
      MergeUpdate(Records(currentBytes), Records(baseBytes), haveBase, Records(freshBytes), p.Has('d'));
  if (!ReplacePair(prefixFile, r.bytes, freshBytes + r.keptDropped, pair, err)) return 1;
  for (const std::string& line : r.editReports) out << line << "\n";
  if (!r.dropped.empty()) {
    out << (p.Has('d') ? "removed, no longer in the country file:"
                       : "no longer in the country file, kept (--drop removes them):");
    for (const std::string& d : r.dropped) out << " " << d;
    out << "\n";
  }
  out << Visible(prefixFile) << ": " << r.updated << " updated, " << r.edited << " with your edits kept, "
      << r.added << " added, " << r.dropped.size() << (p.Has('d') ? " removed" : " dropped by the country file")
      << ", " << r.unchanged << " unchanged";
  if (r.stayDeleted) out << ", " << r.stayDeleted << " you deleted left out";
  out << "\n";
  return MendSearchFile(prefixFile, out, err);
}

namespace {

// One field of a record as CSV: the padding taken off, in UTF-8, quoted
// where a comma, a quote or a blank on the content side would not come
// back as it was. A NUL byte (a blank on the PC's screen) becomes U+2400,
// so that it comes back as a NUL.
std::string CsvField(const std::string& cp437, bool left) {
  const std::string bare = Unpadded(cp437, left);
  std::string s;
  for (unsigned char c : bare) {
    if (c == 0)
      platform::AppendUtf8(s, U'\u2400');
    else
      platform::AppendUtf8(s, platform::Cp437ToUnicode(c));
  }
  const bool blankInside = !bare.empty() && (left ? bare.front() == ' ' : bare.back() == ' ');
  if (!blankInside && s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

const char* const kCsvHeader = "Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator";

struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
  std::vector<bool> quoted;
};

// RFC 4180 rows: quoted fields may hold commas, quotes and line ends; CR LF
// or LF ends a row.
bool SplitCsv(const std::string& text, const std::string& name, std::vector<CsvRow>& rows, std::ostream& err) {
  size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    CsvRow row;
    row.line = line;
    for (;;) {
      std::string field;
      bool quoted = false;
      if (i < text.size() && text[i] == '"') {
        quoted = true;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            Error(err) << Shown(name) << ":" << row.line << ": a quoted field does not end\n";
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
      }
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') field += text[i++];
      row.fields.push_back(field);
      row.quoted.push_back(quoted);
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
      break;
    }
    if (!(row.fields.size() == 1 && row.fields[0].empty() && !row.quoted[0])) rows.push_back(row);
  }
  return true;
}

std::string TrimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// A CSV field back in code page 437.
std::string FieldFromCsv(const std::string& text, bool quoted) {
  return Cp437Text(quoted ? text : TrimBlanks(text));
}

bool RecordsFromCsv(const std::string& text, const std::string& name, std::string& bytes, size_t& count,
                    std::ostream& err) {
  std::vector<CsvRow> rows;
  if (!SplitCsv(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text, name, rows, err)) return false;
  std::string header;
  if (!rows.empty())
    for (size_t i = 0; i < rows[0].fields.size(); ++i) header += (i ? "," : "") + TrimBlanks(rows[0].fields[i]);
  if (rows.empty() || Lower(header) != Lower(kCsvHeader)) {
    Error(err) << Shown(name) << ":1: not a prefix list CSV (its first line names the fields " << kCsvHeader
               << ")\n";
    return false;
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.fields.size() != 7) {
      Error(err) << Shown(name) << ":" << row.line << ": " << row.fields.size() << " fields, not the 7 of "
                 << kCsvHeader << "\n";
      return false;
    }
    for (size_t k = 0; k < 7; ++k) {
      std::string value = FieldFromCsv(row.fields[k], row.quoted[k]);
      if (k == 0)
        for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (value.size() > size_t(kFields[k].Width)) {
        Error(err) << Shown(name) << ":" << row.line << ": " << kFields[k].Name << " \""
                   << Visible(platform::Cp437ToUtf8(value)) << "\" is longer than " << size_t(kFields[k].Width)
                   << " characters\n";
        return false;
      }
      bytes += Justified(value, kFields[k]);
    }
    ++count;
  }
  return true;
}

}  // namespace

int RunExportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("export-csv", args, {{"out", true, 'o'}}, 0, 1, kExportSynopsis, kExportHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string prefixFile = p.operands.empty() ? kDefaultPrefixFile : p.operands[0];
  const std::string output = p.Value('o', "-");
  std::string bytes;
  if (!ReadInput(prefixFile, kPrefixFileLimits, bytes, err)) return 1;
  std::string csv = std::string(kCsvHeader) + "\n";
  for (const std::string& image : SplitRecords(bytes)) {
    for (const RecordField& f : kFields) csv += (f.Offset != 0 ? "," : "") + CsvField(FieldOf(image, f), !f.Right);
    csv += '\n';
  }
  if (bytes.size() % kRecord != 0)
    Error(err) << Shown(prefixFile) << ": the last record is partial (" << bytes.size() % kRecord
               << " of 46 bytes); exported with blanks\n";
  if (output != "-" && !TargetAllowed(output, true, err)) return 1;
  return WriteOutput(output, csv, false, out, err) ? 0 : 1;
}

int RunImportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("import-csv", args, {{"out", true, 'o'}, {"force", false, 'f'}, {"wait", false, 'w'}}, 1, 1,
                           kImportCsvSynopsis, kImportCsvHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string input = p.operands[0], output = p.Value('o', kDefaultPrefixFile);
  ListWriter writer;
  if (!writer.Hold(output, p.Has('w'), err)) return 1;
  std::string text, bytes;
  size_t count = 0;
  if (!ReadInput(input, kCsvLimits, text, err) || !RecordsFromCsv(text, input, bytes, count, err)) {
    if (output != "-") Error(err) << Visible(output) << " is left as it was\n";
    return 1;
  }
  if (!TargetAllowed(output, p.Has('f'), err)) return 1;
  if (!WriteOutput(output, bytes, true, out, err)) return 1;
  (output == "-" ? err : out) << Visible(output == "-" ? "standard output" : output) << ": " << count
                              << " prefix records from " << Shown(input) << "\n";
  return MendSearchFile(output, out, err);
}

int RunIndex(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("index", args, {{"wait", false, 'w'}}, 0, 1, kIndexSynopsis, kIndexHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string prefixFile = p.operands.empty() ? kDefaultPrefixFile : p.operands[0];
  ListWriter writer;
  if (!writer.Hold(prefixFile, p.Has('w'), err)) return 1;
  return BuildIndexOf(prefixFile, out, err);
}

namespace {

// The search file check needs a search file, and a file where it stands.
bool SearchFileReady(const std::string& prefixFile, const fs::path& pri, std::ostream& err) {
  if (pri.empty()) {
    Error(err) << "no search file meridan.pri beside " << Visible(prefixFile)
               << " (build it with: mrdn-prefix index " << Visible(prefixFile) << ")\n";
    return false;
  }
  if (std::string kind = dos::NonFileKind(pri.string()); !kind.empty() && !fs::is_regular_file(pri)) {
    Error(err) << Visible(pri.string()) << " is " << kind << ", not a search file\n";
    return false;
  }
  return true;
}

int ReportCheck(const prefixdb::SearchFileCheck& c, std::ostream& out) {
  out << "prefix file: " << c.Records << " records\n";
  out << "search file: " << c.Nodes << " nodes\n";
  for (const std::string& problem : c.Problems) out << "  " << Visible(problem) << "\n";
  out << "entries: " << c.Entries << "\n";
  if (c.ProblemCount == 0) {
    out << "consistent\n";
    return 0;
  }
  out << c.ProblemCount << " problem" << (c.ProblemCount == 1 ? "" : "s") << " found"
      << (c.ProblemCount > prefixdb::kShownProblems ? " (first 20 shown)" : "")
      << "; rebuild the search file to repair it\n";
  return 1;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("check", args, {}, 0, 1, kCheckSynopsis, kCheckHelp, p, out, err); s != kParsed) return s;
  const std::string prefixFile = p.operands.empty() ? kDefaultPrefixFile : p.operands[0];
  fs::path dir;
  if (!SplitPrefixPath(prefixFile, dir, err)) return 1;
  const fs::path pri = SearchFileIn(dir);
  if (!SearchFileReady(prefixFile, pri, err)) return 1;
  prefixdb::SearchFileCheck result;
  std::string working = pri.string();
  const int status = InDirectory(dir, working, err, [&] {
    // Read only: a check changes nothing, and runs on read-only media.
    working = prefixFile;
    prefixdb::OpenPrefixFileToRead();
    working = pri.string();
    prefixdb::OpenSearchFileToRead();
    result = prefixdb::CheckSearchFile();
    return 0;
  });
  return status != 0 ? status : ReportCheck(result, out);
}

namespace {

using CommandFunction = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
struct Command {
  const char* word;
  CommandFunction run;
};
// The command words; each command parses the rest of the line itself.
constexpr Command kCommands[] = {
    {"import", RunImport},
    {"update", RunUpdate},
    {"export-csv", RunExportCsv},
    {"import-csv", RunImportCsv},
    {"index", RunIndex},
    {"check", RunCheck},
    {"lookup", RunLookup},
    {"diff", RunDiff},
    {"distance", RunDistance},
    {"map", RunMap},
};

const char* const kUsage =
    "usage: mrdn-prefix COMMAND [ARGUMENTS]    (mrdn-prefix COMMAND --help for each)\n"
    "  import COUNTRY-FILE [--out FILE] [--force] [--literal]\n"
    "                                               a prefix list from cty.dat or cty.csv\n"
    "  update COUNTRY-FILE [--drop] [--literal] [PREFIX-FILE]\n"
    "                                               bring a list up to date, keeping your edits\n"
    "  export-csv [PREFIX-FILE] [--out FILE|-]      the list as CSV\n"
    "  import-csv CSV-FILE|- [--out FILE] [--force] a list from that CSV\n"
    "  index [PREFIX-FILE]                          build the search file meridan.pri\n"
    "  check [PREFIX-FILE]                          check the prefix and search files\n"
    "  lookup [--prefix-file FILE] [--country-file FILE] [--file CALLS]...\n"
    "         [--format text|tsv|json] [--summary] [--dxcc] [--own FILE] [CALL|-]...\n"
    "                                               the records and country of call signs\n"
    "  diff OLD NEW [--calls FILE]                  what a new country file changes\n"
    "  distance [--exact] FROM TO                   distance and azimuth between locators\n"
    "  map [--from LOCATOR] [--prefix-file FILE] [--country-file FILE] --out FILE.svg\n"
    "                                               an azimuthal map of the prefix list\n"
    "PREFIX-FILE is meridan.prf when not given; - stands for standard input or output.\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n";

}  // namespace

int RunPrefixTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const option longs[] = {{"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'},
                          {nullptr, 0, nullptr, 0}};
  platform::CommandLine line("mrdn-prefix", args);
  // "+": the options before the command word are the program's own.
  for (int c; (c = line.Next("+:h", longs)) != -1;) {
    if (c == 'h') {
      out << kUsage;
      return 0;
    }
    if (c == 'V') {
      out << "mrdn-prefix " << MRDN_VERSION << "\n";
      return 0;
    }
    Error(err) << "unknown option " << Visible(line.Refused()) << "\n" << kUsage;
    return 2;
  }
  const std::vector<std::string> rest = line.Operands();
  if (rest.empty()) {
    Error(err) << "which command?\n" << kUsage;
    return 2;
  }
  for (const Command& c : kCommands)
    if (rest[0] == c.word) return c.run(std::vector<std::string>(rest.begin() + 1, rest.end()), out, err);
  Error(err) << "unknown command " << Visible(rest[0]) << "\n" << kUsage;
  return 2;
}

}  // namespace tools
