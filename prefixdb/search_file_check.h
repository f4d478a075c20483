// SPDX-License-Identifier: GPL-3.0-or-later
// Checking the search file "meridan.pri" against the prefix file it
// indexes: every prefix record listed once, in the bucket of its prefix,
// in file order, on chains that end and lead nowhere outside the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace prefixdb {

struct SearchFileCheck {
  int32_t Records = 0;  // prefix records
  int32_t Nodes = 0;    // search-file nodes
  int32_t Entries = 0;  // entries found on the chains
  int32_t ProblemCount = 0;
  std::vector<std::string> Problems;  // the first kShownProblems of them
};
inline constexpr int kShownProblems = 20;

// With the prefix file and the search file open (OpenPrefixFile,
// OpenSearchFile). Run-time errors of the file layer pass through.
SearchFileCheck CheckSearchFile();

// Opens the prefix file and its search file read only, as one moment held
// the two (OpenPrefixFileToRead, OpenSearchFileToRead): when the prefix
// file changed while the search file was taken (a save or a sort in
// another program), both are taken again. opening, when given, is told
// the file number about to open (to name the file in a message).
void OpenSearchPairToRead(const std::function<void(int)>& opening = {});

}  // namespace prefixdb
