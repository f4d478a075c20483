// SPDX-License-Identifier: GPL-3.0-or-later
// A prefix list and its imported state, replaced as a pair.
//
// update tells the user's edits from the country file's changes by the state
// kept beside the list, so a list and a state that do not belong together (a
// kill or a power cut between their two replacements) would turn the
// country file's changes into "your edits". The state therefore ends in a
// stamp line: a hash of the list written with it, of the list it replaced
// and of the state file it replaced, which is kept as FILE.imported.bak.
// The state is replaced first and the list second, each through a scratch
// file on disk before its rename. A list whose hash is that of the list
// replaced, and not that of the new one, is the old list: the replacement
// was cut short, and the old list's own state is the one kept in .bak.
//
// For the commands of mrdn-prefix only.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace tools {

// The imported state that goes with the list as it stands (listBytes).
struct PairState {
  bool have = false;         // found: records to compare with, a file to keep
  std::string file;          // the state file it came from, kept by the next replacement
  size_t recordsLength = 0;  // its records: the bytes before its stamp line
  bool current = false;      // file is what FILE.imported holds now (not its .bak)
  bool held = true;          // file holds its bytes (else only its hash and length are known)
  std::string listHash;      // the hash of the list as it stands, where it was worked out
  std::string fileHash;      // the hash of file, where it was worked out
  // What was imported, whole records.
  std::string_view Records() const { return std::string_view(file).substr(0, recordsLength); }
};

enum class PairStatus { Found, Missing, Damaged, Refused };

// Reads the imported state of the list at prefixFile whose bytes are
// listBytes: Found (pair filled), Missing, Damaged, or Refused after a
// message (the list is the old one of a replacement cut short, and the
// state that went with it is gone).
PairStatus ReadPairState(const std::string& prefixFile, const std::string& listBytes, PairState& pair,
                         std::ostream& out, std::ostream& err);

// The same for a replacement of the whole list (import), where only the
// hashes count: both files are hashed as they are read and not held.
// false where this does not settle it (a file that cannot be read, or a
// list left behind by a replacement cut short): ReadPairState then.
bool ReadPairHashes(const std::string& prefixFile, PairState& pair);

// Each name the pair's replacement writes must be a file or nothing: all
// are checked before the first is replaced.
bool PairTargetsAllowed(const std::string& prefixFile, std::ostream& err);

// Replaces the list by list and its imported state by records and a stamp
// line, keeping the old list as FILE.bak and the state the old list went
// with (pair.file) as FILE.imported.bak. records may be list itself; the
// stamp is added to it while the state is written and taken off again.
// The list as it stands is read here only where pair.listHash is empty.
bool ReplacePair(const std::string& prefixFile, std::string& list, std::string& records, const PairState& pair,
                 std::ostream& err);

}  // namespace tools
