// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the prefix list's CSV form on any bytes. What import-csv
// takes it takes back after export-csv byte for byte (import-csv,
// export-csv, import-csv gives the same records), and what it refuses it
// names on the error stream without writing a record.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/scratch.h"
#include "tools/prefix_tool.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepPathsAcrossChdir(argc, argv);
  fuzzsupport::EnterScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::EnterScratch();
  fuzzsupport::PutFile("in.csv", std::string_view(reinterpret_cast<const char*>(data), size));
  std::ostringstream first, refusal;
  if (tools::RunImportCsv({"in.csv", "--out", "-"}, first, refusal) != 0) {
    Require(first.str().empty());
    Require(refusal.str().rfind("mrdn-prefix: ", 0) == 0);
    return 0;
  }
  const std::string records = first.str();
  Require(records.size() % 46 == 0);
  if (records.empty()) return 0;  // an empty list is no prefix file to export
  fuzzsupport::PutFile("list.prf", records);
  std::ostringstream csv, err;
  Require(tools::RunExportCsv({"list.prf", "--out", "-"}, csv, err) == 0);
  fuzzsupport::PutFile("again.csv", csv.str());
  std::ostringstream second, err2;
  Require(tools::RunImportCsv({"again.csv", "--out", "-"}, second, err2) == 0);
  Require(second.str() == records);
  return 0;
}
