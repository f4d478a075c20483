// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's readers beside an editor that saves: lookup and export-csv
// read the list as one moment held it, never a record half saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/record_image.h"
#include "tests/support/record_rewriter.h"
#include "tests/support/scratch_dir.h"
#include "tools/lookup.h"
#include "tools/prefix_tool.h"

using namespace testsupport;

namespace {

constexpr int kRec = 46;
// Record 357 starts 8 bytes before 16384 (a 4 KiB edge of the file, an
// 8 KiB edge of the file layer's pages), in the middle of its Country.
constexpr int kAcross = 357;
constexpr long kAcrossOffset = (kAcross - 1) * kRec;

const std::string kA = RecordImage("ZZA", "ALPHA", "EU-14", "27", "", "", "JO22RG");
const std::string kB = RecordImage("ZZA", "BRAVO", "NA-05", "8", "", "", "FN31PR");

// meridan.prf of 400 records, kA across the edge, and its search file.
void MakeList() {
  std::string bytes;
  for (int r = 1; r <= 400; ++r) bytes += r == kAcross ? kA : RecordImage("Q" + std::to_string(r), "FILLER");
  WriteFile("meridan.prf", bytes);
  std::ostringstream out, err;
  ASSERT_EQ(tools::RunPrefixTool({"index", "meridan.prf"}, out, err), 0) << err.str();
}

std::string Lookup() {
  std::ostringstream out, err;
  std::istringstream in;
  tools::RunLookup({"--country-file", "no-country-file.dat", "ZZA1AA"}, {&in, true}, out, err);
  const std::string text = out.str();
  const size_t at = text.find("longest prefix ");
  return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
}

// The CSV row of record kAcross.
std::string ExportedRow() {
  std::ostringstream out, err;
  if (tools::RunPrefixTool({"export-csv", "meridan.prf"}, out, err) != 0) return err.str();
  std::istringstream csv(out.str());
  std::string line;
  for (int n = 0; n <= kAcross && std::getline(csv, line); ++n) {
  }
  return line;
}

}  // namespace

TEST(ReadersBesideASave, EveryRecordTheyReportIsTheOldOrTheNewOne) {
  ScratchDir dir;
  MakeList();
  const struct {
    const char* reader;
    std::function<std::string()> read;
    int reads;
  } readers[] = {
      {"lookup", Lookup, 1000},
      {"export-csv", ExportedRow, 1000},
  };
  for (const auto& r : readers) {
    // What the reader reports for each of the two, undisturbed.
    WriteFile("meridan.prf", ReadFile("meridan.prf").replace(size_t(kAcrossOffset), kRec, kA));
    const std::string a = r.read();
    WriteFile("meridan.prf", ReadFile("meridan.prf").replace(size_t(kAcrossOffset), kRec, kB));
    const std::string b = r.read();
    ASSERT_NE(a, b) << r.reader;
    RecordRewriter writer("meridan.prf", kAcrossOffset, kA, kB);
    const ReadTally t = TallyReads(r.read, a, b, r.reads);
    std::printf("[ reads ] %s: %d reads, %d old, %d new, %d mixed\n", r.reader, t.reads, t.a, t.b, t.mixed);
    EXPECT_EQ(t.mixed, 0) << r.reader << " reported " << t.example << "\nnot " << a << "\nnor " << b;
    EXPECT_GT(t.a, 0) << r.reader;
    EXPECT_GT(t.b, 0) << r.reader;
  }
}
