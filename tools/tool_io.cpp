// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tool_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <iostream>
#include <ostream>
#include <unordered_map>

#include "platform/dos/dos.h"
#include "platform/dos/whole_file.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "tools/prefix_tool.h"
#include "tools/record_image.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

std::istream* standardInput = &std::cin;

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

}  // namespace

void SetStandardInput(std::istream* in) { standardInput = in ? in : &std::cin; }

std::ostream& Error(std::ostream& err) { return err << "mrdn-prefix: "; }

std::string Shown(const std::string& name) { return ShownInput(name); }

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
  const std::string failed = dos::ReplaceWholeFile(output, bytes, backup && IsFile(output) ? output + ".bak" : "");
  if (!failed.empty()) {
    Error(err) << Visible(failed) << "\n";
    return false;
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool NamedPrefixFile(const std::string& name) { return Lower(fs::path(name).filename().string()) == "meridan.prf"; }

int InDirectory(const fs::path& dir, const std::string& working, std::ostream& err,
                const std::function<int()>& body) {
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

bool ReadCountryFile(const std::string& input, std::string& records, ImportSummary& summary, std::ostream& err) {
  std::string text;
  if (!ReadInput(input, kCountryFileLimits, text, err)) return false;
  try {
    records = CountryFileRecords(text, input == "-" ? "standard input" : input, summary);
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
bool ApplyOwnCorrections(const std::string& prefixFile, std::string& records, std::ostream& info, std::ostream& err) {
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
  // Only the records of the prefixes the user corrects are looked for.
  std::unordered_map<std::string, std::vector<size_t>> byPrefix;
  for (const CountryPrefix& m : mine) byPrefix.emplace(m.Prefix, std::vector<size_t>());
  size_t count = records.size() / kRecord;
  for (size_t i = 0; i < count; ++i) {
    const auto it = byPrefix.find(
        Unpadded(FieldOf(std::string_view(records).substr(i * kRecord, kRecord), prefixdb::kPrefixField), true));
    if (it != byPrefix.end()) it->second.push_back(i);
  }
  int replaced = 0, added = 0;
  for (const CountryPrefix& m : mine) {
    const std::string image = RecordOf(m);
    std::vector<size_t>& at = byPrefix[m.Prefix];
    if (at.empty()) {
      at.push_back(count++);
      records += image;
      ++added;
      continue;
    }
    for (size_t i : at) records.replace(i * kRecord, kRecord, image);
    ++replaced;
  }
  info << Visible(own) << ": your own corrections, " << replaced << " prefixes in place of the country file's, "
       << added << " added\n";
  return true;
}

}  // namespace tools
