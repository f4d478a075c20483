#include "tools/prefix_tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/prefix_file.h"
#include "prefixedit/search_file.h"
#include "tools/country_file.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: mrdn-prefix import COUNTRYFILE [--out meridan.prf]   (cty.dat or cty.csv)\n"
    "       mrdn-prefix index [meridan.prf]\n"
    "       mrdn-prefix export-csv [meridan.prf] [--out FILE.csv]\n"
    "       mrdn-prefix check [meridan.prf]\n";

bool ReadWhole(const std::string& name, std::string& text, std::ostream& err) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    err << "mrdn-prefix: " << name << " is a directory, not a file\n";
    return false;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    err << "mrdn-prefix: cannot open " << name << ": " << std::strerror(errno) << "\n";
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  if (in.bad()) {
    err << "mrdn-prefix: cannot read " << name << "\n";
    return false;
  }
  return true;
}

// Writes bytes to name through a file beside it and one rename, so an old
// file is either kept whole or replaced whole.
bool WriteWhole(const std::string& name, const std::string& bytes, std::ostream& err) {
  const std::string temp = name + ".new";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    if (!o) {
      err << "mrdn-prefix: cannot create " << temp << ": " << std::strerror(errno) << "\n";
      return false;
    }
    o.write(bytes.data(), std::streamsize(bytes.size()));
    o.flush();
    if (!o) {
      err << "mrdn-prefix: cannot write " << temp << ": " << std::strerror(errno) << "\n";
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, name, ec);
  if (ec) {
    err << "mrdn-prefix: cannot replace " << name << ": " << ec.message() << "\n";
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
  return true;
}

// A run-time error of the file layer inside a tool command.
struct FileLayerError {
  int number;
};

// Runs body with the prefix-list editor's files in dir: the current
// directory is dir for the time of the call; run-time errors become
// FileLayerError.
template <class F>
int InDirectory(const fs::path& dir, std::ostream& err, F&& body) {
  const fs::path old = fs::current_path();
  std::error_code ec;
  fs::current_path(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) {
    err << "mrdn-prefix: cannot enter " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  platform::ArmErrorHandler([](int number, int) -> bool { throw FileLayerError{number}; });
  prefixedit::ResetEditorState();
  int status;
  try {
    status = body();
  } catch (const FileLayerError& e) {
    err << "mrdn-prefix: file error " << e.number << " in " << dir.string() << "\n";
    status = 1;
  }
  dos::CloseAll();
  platform::DisarmErrorHandler();
  fs::current_path(old, ec);
  return status;
}

// The prefix file must be a directory's meridan.prf for the search file
// beside it to belong to it.
bool SplitPrefixPath(const std::string& prefixFile, fs::path& dir, std::ostream& err) {
  const fs::path p(prefixFile);
  std::string base = p.filename().string();
  for (char& c : base) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (base != "meridan.prf") {
    err << "mrdn-prefix: " << prefixFile
        << ": the search file belongs to a file named meridan.prf\n";
    return false;
  }
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) {
    err << "mrdn-prefix: " << prefixFile << ": no such prefix file\n";
    return false;
  }
  dir = p.parent_path();
  return true;
}

// The search file in dir, whatever the case of its name (the file layer
// finds it so); empty when there is none.
fs::path SearchFileIn(const fs::path& dir) {
  std::error_code ec;
  const fs::path where = dir.empty() ? fs::path(".") : dir;
  if (fs::exists(where / "meridan.pri", ec)) return where / "meridan.pri";
  for (const auto& entry : fs::directory_iterator(where, ec)) {
    std::string n = entry.path().filename().string();
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "meridan.pri") return entry.path();
  }
  return {};
}

bool NamedPrefixFile(const std::string& name) {
  std::string base = fs::path(name).filename().string();
  for (char& c : base) c = char(std::tolower(static_cast<unsigned char>(c)));
  return base == "meridan.prf";
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string CsvField(const std::string& cp437) {
  std::string s = platform::Cp437ToUtf8(TrimRight(cp437));
  size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  s = s.substr(a);
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace

int ImportCountryFile(const std::string& input, const std::string& output, std::ostream& out,
                      std::ostream& err) {
  std::string text;
  if (!ReadWhole(input, text, err)) return 1;
  ImportSummary summary;
  std::vector<CountryPrefix> records;
  try {
    if (EndsWithNoCase(input, ".csv"))
      records = ParseCtyCsv(text, input, summary);
    else
      records = ParseCtyDat(text, input, summary);
  } catch (const CountryFileError& e) {
    err << "mrdn-prefix: " << e.message << "\n";
    return 1;
  }
  if (records.empty()) {
    err << "mrdn-prefix: " << input << ": no prefix could be stored; " << output << " left as it was\n";
    return 1;
  }
  prefixedit::ResetEditorState();
  prefixedit::EditorState& e = prefixedit::Editor();
  std::string bytes;
  bytes.reserve(records.size() * prefixedit::kRecordLength);
  for (const CountryPrefix& r : records) {
    e.Prefix = r.Prefix;
    e.Country = platform::Utf8ToCp437(r.Country).substr(0, 20);
    e.CqZone = r.CqZone;
    e.ItuZone = r.ItuZone;
    e.Azimuth.clear();
    e.Distance.clear();
    e.Locator = r.Locator;
    bytes += prefixedit::RecordImage();
  }
  if (!WriteWhole(output, bytes, err)) return 1;
  out << output << ": " << summary.prefixes << " prefix records from " << summary.entities
      << " entities of " << input << "\n";
  out << "skipped: " << summary.exactCalls << " exact calls, " << summary.tooLong
      << " prefixes longer than five characters";
  for (size_t i = 0; i < summary.tooLongExamples.size(); ++i)
    out << (i == 0 ? " (" : " ") << summary.tooLongExamples[i];
  if (!summary.tooLongExamples.empty()) out << (summary.tooLong > int32_t(summary.tooLongExamples.size()) ? " ...)" : ")");
  out << "\n";
  // A search file beside the list indexes the list that was there before:
  // its record numbers now name other records. Build it again for this one.
  if (NamedPrefixFile(output) && !SearchFileIn(fs::path(output).parent_path()).empty())
    return BuildIndex(output, out, err);
  return 0;
}

int ExportCsv(const std::string& prefixFile, const std::string& output, std::ostream& out,
              std::ostream& err) {
  std::string bytes;
  if (!ReadWhole(prefixFile, bytes, err)) return 1;
  std::ostringstream csv;
  csv << "Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator\n";
  const size_t n = (bytes.size() + prefixedit::kRecordLength - 1) / prefixedit::kRecordLength;
  prefixedit::ResetEditorState();
  const prefixedit::EditorState& e = prefixedit::Editor();
  for (size_t i = 0; i < n; ++i) {
    prefixedit::SetRecordFromImage(bytes.substr(i * prefixedit::kRecordLength, prefixedit::kRecordLength));
    csv << CsvField(e.Prefix) << ',' << CsvField(e.Country) << ',' << CsvField(e.CqZone) << ','
        << CsvField(e.ItuZone) << ',' << CsvField(e.Azimuth) << ',' << CsvField(e.Distance) << ','
        << CsvField(e.Locator) << '\n';
  }
  if (bytes.size() % prefixedit::kRecordLength != 0)
    err << "mrdn-prefix: " << prefixFile << ": the last record is partial ("
        << bytes.size() % prefixedit::kRecordLength << " of 46 bytes); exported with blanks\n";
  if (output.empty() || output == "-") {
    out << csv.str();
    return 0;
  }
  return WriteWhole(output, csv.str(), err) ? 0 : 1;
}

int BuildIndex(const std::string& prefixFile, std::ostream& out, std::ostream& err) {
  fs::path dir;
  if (!SplitPrefixPath(prefixFile, dir, err)) return 1;
  return InDirectory(dir, err, [&] {
    using namespace prefixedit;
    OpenPrefixFile();
    CountPrefixRecords();
    OpenSearchFile();
    RebuildSearchFile(0);
    const int32_t nodes = SearchNodeCount();
    CloseSearchFile();
    ClosePrefixFile();
    out << (dir / "meridan.pri").string() << ": " << nodes << " nodes for " << Editor().RecordCount
        << " prefix records\n";
    return 0;
  });
}

int CheckFiles(const std::string& prefixFile, std::ostream& out, std::ostream& err) {
  fs::path dir;
  if (!SplitPrefixPath(prefixFile, dir, err)) return 1;
  if (SearchFileIn(dir).empty()) {
    err << "mrdn-prefix: no search file meridan.pri beside " << prefixFile
        << " (build it with: mrdn-prefix index " << prefixFile << ")\n";
    return 1;
  }
  return InDirectory(dir, err, [&] {
    using namespace prefixedit;
    int problems = 0;
    auto problem = [&](const std::string& what) {
      if (++problems <= 20) out << "  " << what << "\n";
    };
    OpenPrefixFile();
    const int64_t prfLength = RT(dos::Length(kPrefixFileNumber));
    const int32_t records = CountPrefixRecords();
    OpenSearchFile();
    const int64_t priLength = RT(dos::Length(kSearchFileNumber));
    const int32_t nodes = SearchNodeCount();
    out << "prefix file: " << records << " records\n";
    out << "search file: " << nodes << " nodes\n";
    if (prfLength % kRecordLength != 0)
      problem("prefix file ends in a partial record (" + std::to_string(prfLength % kRecordLength) + " bytes)");
    if (priLength % kNodeLength != 0)
      problem("search file ends in a partial node (" + std::to_string(priLength % kNodeLength) + " bytes)");
    if (nodes < kBucketCount) problem("search file holds fewer than the 677 bucket heads");

    // Walk every chain; each prefix record must be listed once, in the
    // bucket of its prefix, in file order.
    std::vector<uint8_t> listed(size_t(records) + 1, 0);
    std::vector<uint8_t> visited(size_t(std::max(nodes, 0)) + 1, 0);
    int32_t entries = 0;
    for (int32_t b = 1; b <= std::min(nodes, kBucketCount); ++b) {
      int32_t node = b, last = 0;
      for (;;) {
        if (visited[size_t(node)]) {
          problem("bucket " + std::to_string(b) + ": chain leads back to node " + std::to_string(node));
          break;
        }
        visited[size_t(node)] = 1;
        SearchNode n;
        ReadNode(node, n);
        if (n.Next == 0) {
          if (n.Flag != 'N') problem("node " + std::to_string(node) + ": end node not flagged N");
          break;
        }
        ++entries;
        if (n.Flag != 'J') problem("node " + std::to_string(node) + ": entry not flagged J");
        if (BucketOf(n.Prefix) != b)
          problem("node " + std::to_string(node) + ": prefix \"" + TrimRight(n.Prefix) + "\" in the wrong bucket");
        if (n.Record < 1 || n.Record > records) {
          problem("node " + std::to_string(node) + ": prefix record " + std::to_string(n.Record) + " does not exist");
        } else {
          Editor().CurrentRecord = n.Record;
          GetPrefixRecord();
          if (Editor().Prefix != n.Prefix)
            problem("node " + std::to_string(node) + ": \"" + TrimRight(n.Prefix) + "\" but record " +
                    std::to_string(n.Record) + " holds \"" + TrimRight(Editor().Prefix) + "\"");
          if (listed[size_t(n.Record)]++)
            problem("prefix record " + std::to_string(n.Record) + " listed more than once");
          if (n.Record < last)
            problem("bucket " + std::to_string(b) + ": records out of file order at node " + std::to_string(node));
          last = n.Record;
        }
        if (n.Next < 1 || n.Next > nodes) {
          problem("node " + std::to_string(node) + ": next " + std::to_string(n.Next) + " outside the file");
          break;
        }
        node = n.Next;
      }
    }
    int32_t missing = 0;
    for (int32_t r = 1; r <= records; ++r)
      if (!listed[size_t(r)]) {
        if (++missing <= 5) problem("prefix record " + std::to_string(r) + " is not in the search file");
      }
    if (missing > 5) problem(std::to_string(missing) + " prefix records are not in the search file");
    int32_t stray = 0;
    for (int32_t n = 1; n <= nodes; ++n)
      if (!visited[size_t(n)]) ++stray;
    if (stray) problem(std::to_string(stray) + " nodes are on no chain");
    CloseSearchFile();
    ClosePrefixFile();
    out << "entries: " << entries << "\n";
    if (problems == 0) {
      out << "consistent\n";
      return 0;
    }
    out << problems << " problem" << (problems == 1 ? "" : "s") << " found"
        << (problems > 20 ? " (first 20 shown)" : "") << "; rebuild the search file to repair it\n";
    return 1;
  });
}

int RunPrefixTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string& command = args[0];
  std::vector<std::string> positional;
  std::string outName;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--out") {
      if (i + 1 >= args.size()) {
        err << "mrdn-prefix: --out needs a file name\n" << kUsage;
        return 2;
      }
      outName = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      err << "mrdn-prefix: unknown option " << args[i] << "\n" << kUsage;
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  auto tooMany = [&](size_t n) {
    if (positional.size() <= n) return false;
    err << "mrdn-prefix: too many arguments for " << command << "\n" << kUsage;
    return true;
  };
  const std::string prefixFile = positional.empty() ? "meridan.prf" : positional[0];
  if (command == "import") {
    if (positional.empty()) {
      err << "mrdn-prefix: import needs a country file (cty.dat or cty.csv)\n" << kUsage;
      return 2;
    }
    if (tooMany(1)) return 2;
    return ImportCountryFile(positional[0], outName.empty() ? "meridan.prf" : outName, out, err);
  }
  if (command == "export-csv") {
    if (tooMany(1)) return 2;
    return ExportCsv(prefixFile, outName, out, err);
  }
  if (command == "index" || command == "check") {
    if (tooMany(1)) return 2;
    if (!outName.empty()) {
      err << "mrdn-prefix: " << command << " takes no --out\n";
      return 2;
    }
    return command == "index" ? BuildIndex(prefixFile, out, err) : CheckFiles(prefixFile, out, err);
  }
  err << "mrdn-prefix: unknown command " << command << "\n" << kUsage;
  return 2;
}

}  // namespace tools
