// SPDX-License-Identifier: GPL-3.0-or-later
// A whole log through the shell look-up: 100,000 calls on standard input
// of one `mrdn-prefix lookup --format tsv -`, against a plain one-process
// longest-prefix look-up over the same country file written here for the
// comparison (an exact-call table and a prefix table, one line out a
// call). Both run as child processes on the same input file, in turn, the
// order turning round each round; the figure is the ratio of the medians.
// Memory: the growth of the look-up's peak resident size from 1,000 to
// 100,000 calls, which stays flat when the answers are streamed.
//
//   build/bin/bench_lookup_log [cty.dat [MASTER.SCP [rounds]]]
//
// The calls are MASTER.SCP's, taken round again until there are enough.
// Without a prefix list the look-up does the country file's side only, the
// same work as the plain program; a third figure adds the editor's search
// through a list imported from the same file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/paired.h"
#include "bench/peers.h"
#include "tools/prefix_tool.h"

namespace fs = std::filesystem;

namespace {

using peers::ReadAll;

// The plain look-up: cty.dat's entities and items, overrides cut off, the
// exact call first and then the longest prefix.
int PlainLookup(const std::string& cty) {
  struct Entity {
    std::string name, cq, itu;
  };
  std::vector<Entity> entities;
  std::unordered_map<std::string, size_t> exact, prefixes;
  size_t longest = 0;
  {
    std::istringstream in(ReadAll(cty));
    std::string line, list;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line[0] != ' ' && line[0] != '\t') {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
        if (f.size() < 8) return 1;
        auto trim = [](std::string s) {
          s.erase(0, s.find_first_not_of(' '));
          s.erase(s.find_last_not_of(' ') + 1);
          return s;
        };
        entities.push_back({trim(f[0]), trim(f[1]), trim(f[2])});
        continue;
      }
      size_t start = 0;
      while (start < line.size()) {
        size_t end = line.find_first_of(",;", start);
        if (end == std::string::npos) end = line.size();
        std::string item = line.substr(start, end - start);
        item.erase(0, item.find_first_not_of(' '));
        const size_t cut = item.find_first_of("([<{~ ");
        if (cut != std::string::npos) item.resize(cut);
        if (!item.empty()) {
          if (item[0] == '=') exact.emplace(item.substr(1), entities.size() - 1);
          else {
            prefixes.emplace(item, entities.size() - 1);
            longest = std::max(longest, item.size());
          }
        }
        start = end + 1;
      }
    }
  }
  std::ios::sync_with_stdio(false);
  std::string line, out;
  while (std::getline(std::cin, line)) {
    for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
    const Entity* e = nullptr;
    if (const auto it = exact.find(line); it != exact.end()) e = &entities[it->second];
    for (size_t n = std::min(line.size(), longest); !e && n > 0; --n)
      if (const auto it = prefixes.find(line.substr(0, n)); it != prefixes.end()) e = &entities[it->second];
    out = line;
    out += '\t';
    if (e) out += e->name + '\t' + e->cq + '\t' + e->itu;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}

// argv with input on standard input and output to a file, its messages
// beside it.
paired::Run RunChild(const std::vector<std::string>& argv, const std::string& input, const std::string& output) {
  paired::Streams streams;
  streams.input = input;
  streams.output = output;
  streams.errors = output + ".err";
  paired::Run r = paired::Process(argv, streams);
  // The look-up ends with 1 when some call has no country: still a run.
  r.ok = r.status == 0 || r.status == 1;
  return r;
}

using paired::Median;

void WriteCalls(const std::string& name, const std::vector<std::string>& calls, size_t count) {
  std::ofstream out(name, std::ios::binary);
  for (size_t i = 0; i < count; ++i) out << calls[i % calls.size()] << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--plain") return PlainLookup(argv[2]);
  const std::string cty = argc > 1 ? argv[1] : "/usr/share/hamradio-files/cty.dat";
  const std::string scp = argc > 2 ? argv[2] : "/usr/share/hamradio-files/MASTER.SCP";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
  for (const std::string& f : {cty, scp})
    if (!fs::is_regular_file(f)) {
      std::fprintf(stderr, "bench_lookup_log: %s is missing (apt-get install hamradio-files)\n", f.c_str());
      return 1;
    }
  const fs::path self = fs::canonical("/proc/self/exe");
  const std::string tool = (self.parent_path() / "mrdn-prefix").string();
  if (!fs::is_regular_file(tool)) {
    std::fprintf(stderr, "bench_lookup_log: %s is missing (build it first)\n", tool.c_str());
    return 1;
  }
  std::vector<std::string> calls;
  {
    std::istringstream in(ReadAll(scp));
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty() && line[0] != '#') calls.push_back(line);
    }
  }
  if (calls.empty()) return 1;

  const fs::path dir = fs::temp_directory_path() / ("mrdn-bench-lookup-log-" + std::to_string(::getpid()));
  fs::create_directories(dir / "list");
  const std::string small = (dir / "calls-1000").string(), big = (dir / "calls-100000").string(),
                    out = (dir / "out").string(), prf = (dir / "list" / "meridan.prf").string();
  WriteCalls(small, calls, 1000);
  WriteCalls(big, calls, 100000);
  {
    std::ostringstream o, e;
    if (tools::RunPrefixTool({"import", cty, "--out", prf}, o, e) != 0 ||
        tools::RunPrefixTool({"index", prf}, o, e) != 0) {
      std::fprintf(stderr, "bench_lookup_log: %s", e.str().c_str());
      fs::remove_all(dir);
      return 1;
    }
  }
  const std::string nowhere = (dir / "none" / "meridan.prf").string();
  const std::vector<std::string> plain = {self.string(), "--plain", cty};
  const std::vector<std::string> lookup = {
      tool, "lookup", "--country-file", cty, "--prefix-file", nowhere, "--format", "tsv", "-"};
  std::vector<std::string> searched = lookup;
  searched[5] = prf;

  std::vector<double> tPlain, tLookup, tSearched;
  long peakSmall = 0, peakBig = 0, peakPlain = 0;
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    // The order turns round: neither program always runs on a warm cache.
    const bool plainFirst = round % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == plainFirst) {
        const paired::Run r = RunChild(plain, big, out);
        ok &= r.ok;
        tPlain.push_back(r.seconds);
        peakPlain = std::max(peakPlain, r.peakKb);
      } else {
        const paired::Run r = RunChild(lookup, big, out);
        ok &= r.ok;
        tLookup.push_back(r.seconds);
        peakBig = std::max(peakBig, r.peakKb);
      }
    }
    const paired::Run s = RunChild(lookup, small, out);
    ok &= s.ok;
    peakSmall = std::max(peakSmall, s.peakKb);
    const paired::Run w = RunChild(searched, big, out);
    ok &= w.ok;
    tSearched.push_back(w.seconds);
  }
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "bench_lookup_log: a run failed\n");
    return 1;
  }
  const double p = Median(tPlain), l = Median(tLookup), s = Median(tSearched);
  std::printf("100,000 calls of %s on standard input, %s, median of %d rounds in turn\n", scp.c_str(), cty.c_str(),
              rounds);
  std::printf("plain longest-prefix look-up:          %8.1f ms  peak %6ld KB\n", p * 1e3, peakPlain);
  std::printf("mrdn-prefix lookup --format tsv:       %8.1f ms  %.2fx the plain one (goal 1.2x)\n", l * 1e3, l / p);
  std::printf("  with the editor's search beside it:  %8.1f ms  %.2fx the plain one\n", s * 1e3, s / p);
  std::printf("peak resident size, 1,000 calls:       %8ld KB\n", peakSmall);
  std::printf("peak resident size, 100,000 calls:     %8ld KB  growth %ld KB (goal under 8 MB)\n", peakBig,
              peakBig - peakSmall);
  return 0;
}
