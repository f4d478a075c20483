// SPDX-License-Identifier: GPL-3.0-or-later
// How far the prefix-list editor's search agrees with the country file's
// own rules, on real calls: 2,000 calls spread evenly over MASTER.SCP are
// looked up with the shell look-up (mrdn-prefix lookup) against a prefix
// list and search file imported from the same cty.dat. Counts the calls the
// country file resolves, checks that the look-up names the country file's
// country and rule for every one of them, and sorts the disagreements by
// their cause.
//
//   build/bin/bench_lookup [cty.dat [MASTER.SCP [calls]]]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "tools/country_rules.h"
#include "tools/lookup.h"
#include "tools/prefix_tool.h"

namespace fs = std::filesystem;

namespace {

using peers::ReadAll;

// One call's block of the look-up's output.
struct Block {
  std::string call;
  std::string text;
};

std::vector<Block> Blocks(const std::string& out) {
  std::vector<Block> blocks;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      blocks.push_back({line, ""});
    } else if (!blocks.empty()) {
      blocks.back().text += line + "\n";
    }
  }
  if (!blocks.empty() && blocks.back().text.empty()) blocks.pop_back();  // the summary line
  return blocks;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
  const std::string cty = argc > 1 ? argv[1] : tools::kDefaultCountryFile;
  const std::string scp = argc > 2 ? argv[2] : "/usr/share/hamradio-files/MASTER.SCP";
  const size_t wanted = argc > 3 ? size_t(std::atol(argv[3])) : 2000;
  for (const std::string& f : {cty, scp})
    if (!fs::is_regular_file(f)) {
      std::fprintf(stderr, "bench_lookup: %s is missing (apt-get install hamradio-files)\n", f.c_str());
      return 1;
    }

  // Every call of the check file; the sample spreads over the whole of it,
  // which is sorted, so every part of the alphabet is in it.
  std::vector<std::string> all;
  {
    std::istringstream in(ReadAll(scp));
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty() && line[0] != '#') all.push_back(line);
    }
  }
  if (all.size() < wanted) {
    std::fprintf(stderr, "bench_lookup: %s holds only %zu calls\n", scp.c_str(), all.size());
    return 1;
  }
  std::vector<std::string> calls;
  for (size_t i = 0; i < wanted; ++i) calls.push_back(all[i * all.size() / wanted]);

  const fs::path dir = fs::temp_directory_path() / ("mrdn-bench-lookup-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string prf = (dir / "meridan.prf").string();
  std::ostringstream out, err;
  if (tools::RunPrefixTool({"import", cty, "--out", prf}, out, err) != 0 ||
      tools::RunPrefixTool({"index", prf}, out, err) != 0) {
    std::fprintf(stderr, "bench_lookup: %s", err.str().c_str());
    fs::remove_all(dir);
    return 1;
  }
  std::vector<std::string> args = {"--prefix-file", prf, "--country-file", cty};
  args.insert(args.end(), calls.begin(), calls.end());
  out.str("");
  err.str("");
  const int status = tools::RunLookup(args, out, err);
  fs::remove_all(dir);
  // 1: some call has no country, which the figures count.
  if (status > 1) {
    std::fprintf(stderr, "bench_lookup: lookup failed: %s", err.str().c_str());
    return 1;
  }

  // The country file's answers, read independently of the look-up's
  // output, to check what it printed.
  const tools::CountryRules rules = tools::ParseCountryRules(ReadAll(cty), fs::path(cty).filename().string());
  const std::vector<Block> blocks = Blocks(out.str());
  if (blocks.size() != calls.size()) {
    std::fprintf(stderr, "bench_lookup: %zu blocks for %zu calls\n", blocks.size(), calls.size());
    return 1;
  }
  int resolved = 0, named = 0, agree = 0, differ = 0;
  std::map<std::string, std::vector<std::string>> causes;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Block& b = blocks[i];
    const tools::CountryAnswer a = tools::ResolveCall(rules, calls[i]);
    if (!a.Rule) continue;
    ++resolved;
    const std::string& name = rules.Entities[a.Rule->Entity].Name;
    if (Has(b.text, "  country file: " + name + ", ") && Has(b.text, "by " + tools::DescribeRule(rules, a) + "\n"))
      ++named;
    else
      std::fprintf(stderr, "bench_lookup: %s: the look-up does not give %s\n%s", calls[i].c_str(), name.c_str(),
                   b.text.c_str());
    if (Has(b.text, "the two agree")) {
      ++agree;
      continue;
    }
    ++differ;
    std::string cause;
    if (Has(b.text, "nothing found")) cause = "the search finds nothing (a one-letter prefix in another bucket)";
    else if (Has(b.text, "no prefix found leads")) cause = "the search finds only longer prefixes";
    else if (a.Kind == tools::RuleKind::ExactCall) cause = "an exact call of the country file";
    else if (a.Searched != a.Call) cause = "a location prefix after the call (/W7 ...)";
    else cause = "another prefix";
    causes[cause].push_back(calls[i]);
  }
  std::printf("%zu calls of %s (every %zu-th of %zu), prefix list and rules from %s\n", calls.size(), scp.c_str(),
              all.size() / calls.size(), all.size(), cty.c_str());
  std::printf("country file resolves:                     %d\n", resolved);
  std::printf("look-up names its country and rule:        %d of %d\n", named, resolved);
  std::printf("editor's search agrees with the country file: %d of %d (%.1f%%)\n", agree, resolved,
              resolved ? 100.0 * agree / resolved : 0.0);
  std::printf("disagreements:                             %d\n", differ);
  for (const auto& [cause, list] : causes) {
    std::printf("  %5zu  %s:", list.size(), cause.c_str());
    for (size_t i = 0; i < list.size() && i < 6; ++i) std::printf(" %s", list[i].c_str());
    std::printf("%s\n", list.size() > 6 ? " ..." : "");
  }
  return named == resolved ? 0 : 1;
}
