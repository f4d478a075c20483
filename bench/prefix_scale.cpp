// SPDX-License-Identifier: GPL-3.0-or-later
// import and update at 100,000 and 1,000,000 prefixes, against a plain
// parser and merge written here for the comparison: the plain import reads
// the cty.dat text, cuts each list at its commas and writes one 46-byte
// record a prefix; the plain update does the same for the new file, keys
// the list, the imported state and the new records by prefix in hashed
// tables and merges them field by field. Both run as child processes in
// turn (the order turning round each round); the figures are the medians
// of the time and the peak resident size, and the growth from 100,000 to
// 1,000,000 (10.0 is linear); below each, the ratios within each round
// (median and range), which a shared machine's load touches less.
//
//   build/bin/bench_prefix_scale [rounds]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/paired.h"
#include "bench/peers.h"
#include "tools/country_file.h"

namespace fs = std::filesystem;

namespace {

using peers::ReadAll;

void WriteAll(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

// A country file of n unique five-character prefixes over 200 entities,
// twelve a line, every seventh with a CQ zone of its own; shift moves
// which ones, so that two files differ in about a third of the records.
std::string Generate(size_t n, int shift) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const size_t entities = 200, per = n / entities;
  std::string out;
  size_t k = 0;
  char line[160];
  for (size_t e = 0; e < entities; ++e) {
    std::snprintf(line, sizeof line, "Entity %zu:  %zu:  %zu:  EU:  %.2f:  %.2f:  -1.0:  E%zu:\n", e, 1 + e % 40,
                  1 + e % 90, double(e % 170) - 84.5, double(e % 350) - 174.75, e);
    out += line;
    for (size_t i = 0; i < per; ++i) {
      out += i % 12 == 0 ? "    " : ",";
      for (size_t v = k++, c = 0; c < 5; ++c, v /= 36) out += kChars[v % 36];
      if ((i + size_t(shift)) % 7 == 0) out += "(" + std::to_string(1 + (i + size_t(shift)) % 40) + ")";
      if (i + 1 == per) out += ";\n";
      else if (i % 12 == 11) out += ",\n";
    }
  }
  return out;
}

// The plain reading: one 46-byte record a prefix.
std::string PlainRecords(const std::string& text) {
  std::string out, name, cq, itu, locator;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line[0] != ' ') {
      std::vector<std::string> f;
      size_t p = 0;
      for (size_t q; (q = line.find(':', p)) != std::string_view::npos; p = q + 1) {
        std::string v(line.substr(p, q - p));
        v.erase(0, v.find_first_not_of(' '));
        f.push_back(v);
      }
      name = f[0];
      name.resize(20, ' ');
      cq = f[3] + "-" + (f[1].size() < 2 ? "0" : "") + f[1];
      itu = (f[2].size() < 2 ? " " : "") + f[2];
      locator = tools::LocatorOf(std::atof(f[4].c_str()), -std::atof(f[5].c_str()));
      continue;
    }
    size_t p = 0;
    while (p < line.size()) {
      size_t q = line.find_first_of(",;", p);
      if (q == std::string_view::npos) q = line.size();
      std::string_view item = line.substr(p, q - p);
      p = q + 1;
      while (!item.empty() && item[0] == ' ') item.remove_prefix(1);
      if (item.empty() || item[0] == '=') continue;
      std::string zone = cq;
      const size_t open = item.find('(');
      if (open != std::string_view::npos) {
        const std::string z(item.substr(open + 1, item.find(')') - open - 1));
        zone = cq.substr(0, 3) + (z.size() < 2 ? "0" : "") + z;
        item = item.substr(0, open);
      }
      std::string prefix(item);
      prefix.resize(5, ' ');
      out += prefix + name + zone + itu + "        " + locator;
    }
  }
  return out;
}

uint64_t KeyOf(const char* r, std::unordered_map<uint64_t, uint32_t>& seen) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 5; ++i) bits = bits << 8 | static_cast<unsigned char>(r[i]);
  return bits | uint64_t(seen[bits]++) << 40;
}

std::unordered_map<uint64_t, size_t> Keys(const std::string& bytes) {
  std::unordered_map<uint64_t, size_t> keys;
  std::unordered_map<uint64_t, uint32_t> seen;
  keys.reserve(bytes.size() / 46);
  seen.reserve(bytes.size() / 46);
  for (size_t at = 0; at + 46 <= bytes.size(); at += 46) keys.emplace(KeyOf(bytes.data() + at, seen), at);
  return keys;
}

// The plain merge: field by field against the imported state, new records
// appended, the new state written beside the list.
int PlainUpdate(const std::string& countryFile, const std::string& list) {
  const std::string fresh = PlainRecords(ReadAll(countryFile));
  const std::string current = ReadAll(list), base = ReadAll(list + ".imported");
  const auto baseKeys = Keys(base), freshKeys = Keys(fresh), currentKeys = Keys(current);
  static const size_t kField[][2] = {{5, 20}, {25, 5}, {30, 2}, {40, 6}};
  std::string out;
  out.reserve(current.size() + fresh.size());
  std::unordered_map<uint64_t, uint32_t> seen;
  for (size_t at = 0; at + 46 <= current.size(); at += 46) {
    std::string r = current.substr(at, 46);
    const uint64_t key = KeyOf(r.data(), seen);
    const auto b = baseKeys.find(key), f = freshKeys.find(key);
    if (f != freshKeys.end() && b != baseKeys.end())
      for (const auto& [offset, width] : kField)
        if (r.compare(offset, width, base, b->second + offset, width) == 0)
          r.replace(offset, width, fresh, f->second + offset, width);
    out += r;
  }
  std::unordered_map<uint64_t, uint32_t> freshSeen;
  for (size_t at = 0; at + 46 <= fresh.size(); at += 46)
    if (!currentKeys.count(KeyOf(fresh.data() + at, freshSeen))) out.append(fresh, at, 46);
  WriteAll(list + ".new", out);
  fs::rename(list + ".new", list);
  WriteAll(list + ".imported", fresh);
  return 0;
}

std::string g_messages;  // where the children's standard output goes

// argv as a child, its output to g_messages and its errors shown; a
// failure ends the benchmark.
paired::Run Child(const std::vector<std::string>& argv) {
  paired::Streams streams;
  streams.output = g_messages;
  streams.shown = true;
  const paired::Run r = paired::Process(argv, streams);
  if (!r.ok) {
    std::fprintf(stderr, "bench_prefix_scale: %s %s failed\n", argv[0].c_str(), argv[1].c_str());
    std::exit(1);
  }
  return r;
}

using paired::Median;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--plain-import") {
    WriteAll(argv[3], PlainRecords(ReadAll(argv[2])));
    WriteAll(std::string(argv[3]) + ".imported", ReadAll(argv[3]));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--plain-update") return PlainUpdate(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const fs::path self = fs::canonical("/proc/self/exe");
  const std::string tool = (self.parent_path() / "mrdn-prefix").string();
  const fs::path dir = fs::temp_directory_path() / ("mrdn-bench-scale-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  g_messages = (dir / "messages").string();
  std::printf("import and update against a plain parser and merge, median of %d rounds in turn\n", rounds);
  std::printf("%10s %-7s %10s %10s %7s %10s %10s %7s\n", "prefixes", "", "time s", "plain s", "ratio", "peak MB",
              "plain MB", "ratio");
  double base[2][2] = {};  // [import/update][tool/plain] seconds at the first size
  for (const size_t n : {size_t(100000), size_t(1000000)}) {
    const std::string older = (dir / "older.dat").string(), newer = (dir / "newer.dat").string();
    WriteAll(older, Generate(n, 0));
    WriteAll(newer, Generate(n, 3));
    const std::string list = (dir / "meridan.prf").string(), plainList = (dir / "plain.prf").string();
    std::vector<double> t[2][2];
    std::vector<double> kb[2][2];  // peak kB, run by run
    long peak[2][2] = {};
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const bool toolFirst = (round + k) % 2 == 0;
        for (int side = 0; side < 2; ++side) {
          const bool isTool = (side == 0) == toolFirst;
          // Each update starts from a fresh import of the older file.
          if (k == 1) {
            if (isTool) Child({tool, "import", older, "--out", list, "--force"});
            else Child({self.string(), "--plain-import", older, plainList});
          }
          const paired::Run r = k == 0 ? (isTool ? Child({tool, "import", older, "--out", list, "--force"})
                                                 : Child({self.string(), "--plain-import", older, plainList}))
                                       : (isTool ? Child({tool, "update", newer, list})
                                                 : Child({self.string(), "--plain-update", newer, plainList}));
          t[k][isTool ? 0 : 1].push_back(r.seconds);
          kb[k][isTool ? 0 : 1].push_back(double(r.peakKb));
          peak[k][isTool ? 0 : 1] = std::max(peak[k][isTool ? 0 : 1], r.peakKb);
        }
      }
    }
    for (int k = 0; k < 2; ++k) {
      const double a = Median(t[k][0]), b = Median(t[k][1]);
      std::printf("%10zu %-7s %10.2f %10.2f %6.2fx %10.1f %10.1f %6.2fx", n, k == 0 ? "import" : "update", a, b,
                  a / b, peak[k][0] / 1024.0, peak[k][1] / 1024.0, double(peak[k][0]) / double(peak[k][1]));
      if (base[k][0] > 0) std::printf("  growth %.1f (plain %.1f)", a / base[k][0], b / base[k][1]);
      else base[k][0] = a, base[k][1] = b;
      std::printf("\n");
      // Within each round, the tool's run against the plain one's.
      std::vector<double> time, memory;
      for (size_t i = 0; i < t[k][0].size(); ++i) {
        time.push_back(t[k][0][i] / t[k][1][i]);
        memory.push_back(kb[k][0][i] / kb[k][1][i]);
      }
      std::printf("%10s %-7s paired ratios over %zu rounds: time %sx, memory %sx\n", "", "", time.size(),
                  paired::Range(time, 1, "%.2f").c_str(), paired::Range(memory, 1, "%.2f").c_str());
    }
  }
  fs::remove_all(dir);
  return 0;
}
