// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/search_file_check.h"

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"

namespace prefixdb {
namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Num(int64_t n) { return std::to_string(n); }

// The methods share the counts in result and the two mark tables, so they run in the order
// CheckSearchFile gives: CheckLengths sizes the tables, WalkChains marks them, FindUnlisted reads
// what stayed unmarked.
class Checker {
 public:
  SearchFileCheck result;

  void Problem(const std::string& what) {
    // The count goes on past kShownProblems; only the texts stop being kept.
    if (++result.ProblemCount <= kShownProblems) result.Problems.push_back(what);
  }

  void CheckLengths() {
    const int64_t prfLength = RT(dos::Length(kPrefixFileNumber));
    // The count is rounded: 120 bytes make 3 records, and the 28 bytes left over are reported
    // below.
    result.Records = PrefixRecordCount();
    const int64_t priLength = RT(dos::Length(kSearchFileNumber));
    result.Nodes = SearchNodeCount();
    if (prfLength % kRecordLength != 0)
      Problem("prefix file ends in a partial record (" + Num(prfLength % kRecordLength) + " bytes)");
    if (priLength % kNodeLength != 0)
      Problem("search file ends in a partial node (" + Num(priLength % kNodeLength) + " bytes)");
    if (result.Nodes < kBucketCount) Problem("search file holds fewer than the 677 bucket heads");
    // One element more than the count, so that record and node numbers index directly; element 0
    // stays unused.
    listed_.assign(size_t(result.Records) + 1, 0);
    visited_.assign(size_t(std::max(result.Nodes, 0)) + 1, 0);
  }

  // Each chain from its head to its end node; a loop or a step outside the
  // file ends the walk.
  void WalkChains() {
    for (int32_t b = 1; b <= std::min(result.Nodes, kBucketCount); ++b) {
      int32_t node = b, last = 0;
      for (;;) {
        // The marks span all buckets, so this also catches a chain running into one walked
        // earlier, and no node is read twice.
        if (visited_[size_t(node)]) {
          Problem("bucket " + Num(b) + ": chain leads back to node " + Num(node));
          break;
        }
        visited_[size_t(node)] = 1;
        SearchNode n;
        ReadNode(node, n);
        // Next alone decides where a chain ends; the flag is only checked against it.
        if (n.Next == 0) {
          if (n.Flag != 'N') Problem("node " + Num(node) + ": end node not flagged N");
          break;
        }
        ++result.Entries;
        // Checked before its next is judged, so an entry with a bad next still counts as listed.
        CheckEntry(b, node, n, last);
        if (n.Next < 1 || n.Next > result.Nodes) {
          Problem("node " + Num(node) + ": next " + Num(n.Next) + " outside the file");
          break;
        }
        node = n.Next;
      }
    }
  }

  void FindUnlisted() {
    int32_t missing = 0;
    // With 8 missing, five are named and a sixth problem gives the total of 8.
    for (int32_t r = 1; r <= result.Records; ++r)
      if (!listed_[size_t(r)] && ++missing <= 5) Problem("prefix record " + Num(r) + " is not in the search file");
    if (missing > 5) Problem(Num(missing) + " prefix records are not in the search file");
    const auto stray = std::count(visited_.begin() + 1, visited_.end(), 0);
    if (stray) Problem(Num(stray) + " nodes are on no chain");
  }

 private:
  void CheckEntry(int32_t bucket, int32_t node, const SearchNode& n, int32_t& last) {
    const std::string at = "node " + Num(node) + ": ";
    if (n.Flag != 'J') Problem(at + "entry not flagged J");
    // For example "DL" belongs in bucket 26 * 3 + 11 + 1 = 90, and "K1" in 677.
    if (BucketOf(n.Prefix) != bucket) Problem(at + "prefix \"" + TrimRight(n.Prefix) + "\" in the wrong bucket");
    if (n.Record < 1 || n.Record > result.Records) {
      Problem(at + "prefix record " + Num(n.Record) + " does not exist");
      return;
    }
    const std::string prefix = ReadPrefixRecord(n.Record).Prefix;
    // Both sides are compared with their blank padding; trimming is for the message only.
    if (prefix != n.Prefix)
      Problem(at + "\"" + TrimRight(n.Prefix) + "\" but record " + Num(n.Record) + " holds \"" + TrimRight(prefix) +
              "\"");
    if (listed_[size_t(n.Record)]++) Problem("prefix record " + Num(n.Record) + " listed more than once");
    // last starts at 0 for each bucket, since file order holds only within a chain. A record
    // listed twice in a row is not below last, so it counts only as a duplicate.
    if (n.Record < last) Problem("bucket " + Num(bucket) + ": records out of file order at node " + Num(node));
    last = n.Record;
  }

  std::vector<uint8_t> listed_, visited_;
};

}  // namespace

void OpenSearchPairToRead(const std::function<void(int)>& opening) {
  // A writer changes the two one after the other, so a change in between
  // is soon over; past a few tries the last pair is taken, each file
  // still whole, and the search's own checks pass over what does not fit.
  constexpr int kTries = 20;
  for (int tries = 1;; ++tries) {
    if (opening) opening(kPrefixFileNumber);
    OpenPrefixFileToRead();
    if (opening) opening(kSearchFileNumber);
    OpenSearchFileToRead();
    // Tested only once both files are open, so a change made while the search file was being
    // opened shows. Either way out leaves both open.
    if (tries == kTries || dos::SnapshotCurrent(kPrefixFileNumber)) return;
    CloseSearchFile();
    ClosePrefixFile();
  }
}

SearchFileCheck CheckSearchFile() {
  Checker c;
  c.CheckLengths();
  c.WalkChains();
  c.FindUnlisted();
  return c.result;
}

}  // namespace prefixdb
