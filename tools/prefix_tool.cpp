// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/prefix_tool.h"

#include <filesystem>
#include <future>
#include <ostream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/dos/whole_file.h"
#include "platform/os/command_line.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixdb/search_file_check.h"
#include "tools/country_diff.h"
#include "tools/country_file.h"
#include "tools/distance.h"
#include "tools/list_pair.h"
#include "tools/list_writer.h"
#include "tools/lookup.h"
#include "tools/map.h"
#include "tools/record_image.h"
#include "tools/tool_command.h"
#include "tools/tool_io.h"

#ifndef MRDN_VERSION
// Used when the build defines no version. A definition has to be something a stream can print,
// such as a string literal, because --version writes it out directly.
#define MRDN_VERSION "0"
#endif

namespace tools {

namespace fs = std::filesystem;

namespace {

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

const char* const kIndexSynopsis = "index [--wait] [PREFIX-FILE]";
const char* const kIndexHelp =
    "Builds the search file meridan.pri beside a prefix file named meridan.prf\n"
    "(default: the one in the current folder).\n"
    "  --wait      wait while the prefix-list editor has the list open (default: refuse)\n";

const char* const kCheckSynopsis = "check [PREFIX-FILE]";
const char* const kCheckHelp =
    "Checks a prefix file named meridan.prf and the search file meridan.pri beside\n"
    "it against each other; status 0 when they agree, 1 when they do not.\n";

// Writes the counts of one import to info, which the caller points at the error stream when the
// list itself goes to standard output, so that the summary never mixes with the records.
void PrintImportSummary(const std::string& input, const std::string& output, const ImportSummary& summary,
                        std::ostream& info) {
  info << Visible(output == "-" ? "standard output" : output) << ": " << summary.prefixes << " prefix records from "
       << summary.entities << " entities of " << Shown(input) << "\n";
  info << "skipped: " << summary.exactCalls << " exact calls, " << summary.tooLong
       << " prefixes longer than five characters";
  // The examples share one pair of brackets, and dots show that there were more: with 5 prefixes
  // too long and the examples A, B and C the line ends in " (A B C ...)", with exactly those 3 in
  // " (A B C)". Without examples no bracket is opened or closed.
  for (size_t i = 0; i < summary.tooLongExamples.size(); ++i)
    info << (i == 0 ? " (" : " ") << Visible(summary.tooLongExamples[i]);
  if (!summary.tooLongExamples.empty())
    info << (summary.tooLong > int32_t(summary.tooLongExamples.size()) ? " ...)" : ")");
  info << "\n";
  // With --literal the caller does not call AddSearchRecords, and this line is printed only for a
  // count other than zero.
  if (summary.searchRecords)
    info << "added for the editor's search: " << summary.searchRecords
         << " records of one-letter prefixes' calls (--literal leaves them out)\n";
}

}  // namespace

// The ending is added to the whole path, so the corrections stand in the list's own folder:
// lists/meridan.prf gives lists/meridan.prf.own.
std::string OwnCorrectionsOf(const std::string& prefixFile) { return prefixFile + ".own"; }

// Builds the new list in memory step by step: the country file's records, then the user's
// corrections, then the records for the search. Only when these are complete and the targets are
// allowed is the old list replaced, so a failure before that returns 1 with the list as it was.
int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("import", args,
                           {{"out", true, 'o'}, {"force", false, 'f'}, {"literal", false, 'l'}, {"wait", false, 'w'}},
                           1, 1, kImportSynopsis, kImportHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string input = p.operands[0], output = p.Value('o', kDefaultPrefixFile);
  ListWriter writer;
  // The hold has to come before the background task below, which reads the list that is about to
  // be replaced.
  if (!writer.Hold(output, p.Has('w'), err)) return 1;
  std::ostream& info = output == "-" ? err : out;
  // The list there is now and its imported state are read and hashed
  // while the country file is parsed: the state the old list goes with is
  // kept, so that a replacement cut short can still be told from the
  // user's edits. Where no thread can be had, this is done when needed.
  std::future<PairState> oldPair = std::async(std::launch::async | std::launch::deferred, [&output] {
    // The task refers to output, which is declared before the future and so outlives it. On an
    // early return the future's destructor waits for a running thread; a deferred task that was
    // never asked for simply does not run.
    PairState pair;
    // With standard output or no list yet there is no old state, and an empty one is returned.
    // When ReadPairHashes succeeds, the list itself need not be read.
    if (output == "-" || !IsFile(output) || ReadPairHashes(output, pair)) return pair;
    std::string old;
    std::ostringstream quiet;
    // Messages go to a private stream, because the main thread may be writing to err at the same
    // moment. A list that cannot be read therefore causes no message here.
    if (ReadInput(output, kPrefixFileLimits, old, quiet)) ReadPairState(output, old, pair, quiet, quiet);
    return pair;
  });
  std::string bytes;
  ImportSummary summary;
  if (!ReadCountryFile(input, bytes, summary, err)) {
    if (output != "-") Error(err) << Visible(output) << " is left as it was\n";
    return 1;
  }
  // The corrections go in before AddSearchRecords, so that the added records are worked out from
  // the corrected list and not from the country file alone.
  if (!ApplyOwnCorrections(output, bytes, info, err)) {
    Error(err) << Visible(output) << " is left as it was\n";
    return 1;
  }
  if (!p.Has('l')) summary.searchRecords = AddSearchRecords(bytes);
  // Whether the target may be replaced is asked after parsing, so a faulty country file is
  // reported first, with or without --force.
  if (!TargetAllowed(output, p.Has('f'), err)) return 1;
  if (output == "-") {
    if (!WriteOutput(output, bytes, false, out, err)) return 1;
  } else {
    if (!PairTargetsAllowed(output, err)) return 1;
    // bytes is passed twice because right after an import the list and its kept imported state are
    // the same. get() waits for the background task, or runs it now if it was deferred, and may be
    // called only once.
    if (!ReplacePair(output, bytes, bytes, oldPair.get(), err)) return 1;
  }
  PrintImportSummary(input, output, summary, info);
  // The list is in place by now, so a status other than zero from here concerns the search file
  // and does not mean that the import was undone.
  return MendSearchFile(output, out, err);
}

// Takes the same hold on the list as the importing commands, though the list is only the source
// here, and returns the status of BuildIndexOf as its own.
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
  // An empty path means that no search file was found in the folder; the message names the command
  // that builds one.
  if (pri.empty()) {
    Error(err) << "no search file meridan.pri beside " << Visible(prefixFile) << " (build it with: mrdn-prefix index "
               << Visible(prefixFile) << ")\n";
    return false;
  }
  // Refused only when both tests agree: NonFileKind names a kind and the file system sees no
  // regular file. is_regular_file follows symbolic links, so a link to a regular file passes.
  if (std::string kind = dos::NonFileKind(pri.string()); !kind.empty() && !fs::is_regular_file(pri)) {
    Error(err) << Visible(pri.string()) << " is " << kind << ", not a search file\n";
    return false;
  }
  return true;
}

// Prints the result of a check and turns it into the exit status, 0 for no problems and 1
// otherwise. ProblemCount decides, not the length of Problems, which may hold just the first ones.
int ReportCheck(const prefixdb::SearchFileCheck& c, std::ostream& out) {
  out << "prefix file: " << c.Records << " records\n";
  out << "search file: " << c.Nodes << " nodes\n";
  for (const std::string& problem : c.Problems) out << "  " << Visible(problem) << "\n";
  out << "entries: " << c.Entries << "\n";
  if (c.ProblemCount == 0) {
    out << "consistent\n";
    return 0;
  }
  // One problem gives "1 problem found", two give "2 problems found". The 20 is plain text, so it
  // has to be changed together with kShownProblems.
  out << c.ProblemCount << " problem" << (c.ProblemCount == 1 ? "" : "s") << " found"
      << (c.ProblemCount > prefixdb::kShownProblems ? " (first 20 shown)" : "")
      << "; rebuild the search file to repair it\n";
  return 1;
}

}  // namespace

// Takes no ListWriter, unlike index and import, so it does not wait for or refuse an open editor.
// The files are opened and compared inside InDirectory, and the report is printed after that.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("check", args, {}, 0, 1, kCheckSynopsis, kCheckHelp, p, out, err); s != kParsed) return s;
  const std::string prefixFile = p.operands.empty() ? kDefaultPrefixFile : p.operands[0];
  fs::path dir;
  if (!SplitPrefixPath(prefixFile, dir, err)) return 1;
  const fs::path pri = SearchFileIn(dir);
  if (!SearchFileReady(prefixFile, pri, err)) return 1;
  prefixdb::SearchFileCheck result;
  // Names the file being worked on. It starts as the search file, and the callback below switches
  // it as each file of the pair is opened, so that a failure can be laid to the right one.
  std::string working = pri.string();
  const int status = InDirectory(dir, working, err, [&] {
    // Read only: a check changes nothing, runs on read-only media, and
    // beside an editor sees each file as one moment held it.
    prefixdb::OpenSearchPairToRead(
        [&](int file) { working = file == prefixdb::kPrefixFileNumber ? prefixFile : pri.string(); });
    // The lambda's 0 says only that the check ran to its end; what it found is kept in result.
    result = prefixdb::CheckSearchFile();
    return 0;
  });
  // A status other than zero means that the check did not finish, so result is not reported then.
  return status != 0 ? status : ReportCheck(result, out);
}

namespace {

using CommandFunction = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
// Pairs a command word with its function. The commands share one signature, which lets
// RunPrefixTool call them without knowing their options.
struct Command {
  const char* word;
  CommandFunction run;
};
// The command words; each command parses the rest of the line itself.
constexpr Command kCommands[] = {
    {"import", RunImport},     {"update", RunUpdate}, {"export-csv", RunExportCsv}, {"import-csv", RunImportCsv},
    {"index", RunIndex},       {"check", RunCheck},   {"lookup", RunLookup},        {"diff", RunDiff},
    {"distance", RunDistance}, {"map", RunMap},
};

// This text is kept by hand beside kCommands, and nothing ties the two together: a new command
// needs an entry in both.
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
    "  map [--from LOCATOR] [--prefix-file FILE] [--country-file FILE]\n"
    "      [--coastlines FILE|--no-coastlines] --out FILE.svg\n"
    "                                               an azimuthal map of the prefix list\n"
    "PREFIX-FILE is meridan.prf when not given; - stands for standard input or output.\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n";

}  // namespace

// Handles the program's own options, then passes the remaining words to the command named by the
// first of them. Help and version go to out with status 0; a wrong call prints the usage to err
// with status 2, while a command's own status is returned unchanged.
int RunPrefixTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The entry of nulls ends the table, as getopt_long requires. V is missing from the short
  // options, so --version works and -V is refused as unknown.
  const option longs[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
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
  // Parsing stopped at the command word, so the command's options are still here: "check --help"
  // leaves both words, and RunCheck receives just --help.
  const std::vector<std::string> rest = line.Operands();
  if (rest.empty()) {
    Error(err) << "which command?\n" << kUsage;
    return 2;
  }
  // The word has to match exactly, including its case: Import or imp is an unknown command.
  for (const Command& c : kCommands)
    if (rest[0] == c.word) return c.run(std::vector<std::string>(rest.begin() + 1, rest.end()), out, err);
  Error(err) << "unknown command " << Visible(rest[0]) << "\n" << kUsage;
  return 2;
}

}  // namespace tools
