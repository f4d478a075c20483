// SPDX-License-Identifier: GPL-3.0-or-later
// One writer per prefix list. A command that writes a list (import,
// import-csv, update, index) holds the list's lock from before it looks at
// the list until its last file is in place. While the prefix-list editor
// has the list open the command refuses, or with --wait waits; another
// command holding it is waited for, so that two commands never write one
// list at once. Readers (lookup, export-csv, check) take no lock.
#pragma once

#include <iosfwd>
#include <string>

namespace tools {

class ListWriter {
 public:
  ListWriter() = default;
  ~ListWriter();
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;

  // Takes the lock of the list at prefixFile ("-": none to take). false
  // after one line on err naming the list and the editor's process id.
  bool Hold(const std::string& prefixFile, bool wait, std::ostream& err);

 private:
  std::string lock_;  // the lock this writer took; empty when none
};

}  // namespace tools
