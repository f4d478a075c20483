// SPDX-License-Identifier: GPL-3.0-or-later
// The search file "meridan.pri": a hashed index over the prefix file, file
// number 5, 14-byte nodes numbered from 1. Its format, its rebuild and its
// lookup; the menu command that rebuilds it is create_searchfile.h.
//
//  offset length field
//   0      1     flag           'J' entry, 'N' empty end node of a chain
//   1      5     prefix         the entry's Prefix, blank-padded
//   6      4     next           int32 little-endian, next node of the chain
//  10      4     prefix record  int32 little-endian, record in "meridan.prf"
//
// Nodes 1..677 are the bucket heads; further nodes follow in the order they
// were added. A chain ends at the first node whose next is 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prefixdb {

class Progress;
struct PrefixRecord;

constexpr int kSearchFileNumber = 5;
constexpr int kNodeLength = 14;
constexpr int32_t kBucketCount = 677;
constexpr int32_t kOtherBucket = 677;
extern const char* const kSearchFileName;  // "meridan.pri"

struct SearchNode {
  char Flag = 'N';
  std::string Prefix = "     ";  // 5 characters
  int32_t Next = 0;
  int32_t Record = 0;
};
// The 14 bytes of a node, and back.
std::string EncodeNode(const SearchNode& node);
SearchNode DecodeNode(const char* bytes);

// Opens "meridan.pri" as random file 5, record length 14, created when
// missing; returns its node count (SearchNodeCount).
int32_t OpenSearchFile();
// The same, read only, as one moment held it (dos::Mode::Snapshot): for
// readers beside a program that may write it. Missing file: error 53.
int32_t OpenSearchFileToRead();
void CloseSearchFile();
// Length of file 5 / 14, rounded to the nearest whole number.
int32_t SearchNodeCount();

void ReadNode(int32_t number, SearchNode& node);
void WriteNode(int32_t number, const SearchNode& node);

// 1..676 for two letters A-Z (AA = 1, ZZ = 676), 677 for anything else.
// A one-character text counts as having a blank second character.
int32_t BucketOf(std::string_view prefix);

// Writes nodes 1..677 as empty nodes; progress over the 677, when given.
void ClearSearchFile(Progress* progress = nullptr);

// Appends one entry for prefix with prefix record number record to the
// chain of its bucket.
void AddToSearchFile(const std::string& prefix, int32_t record);

// Deletes the open search file and opens it again, empty, unless it is
// empty already.
void EmptySearchFile();

// A whole rebuild goes to a scratch copy beside the search file, so that a
// kill, a power cut or a full disk leaves the old search file or the new
// one, never an empty or a torn one: BeginSearchReplacement closes the open
// search file and opens the scratch copy, empty, as file 5 in its place;
// EndSearchReplacement puts the finished copy on disk and in the search
// file's place in one rename, and opens the search file again as file 5.
// A way out between the two (Stop, an end signal) removes the copy.
void BeginSearchReplacement();
void EndSearchReplacement();
// The scratch copy's name, one per process.
std::string SearchScratchName();

// Empties the open search file and adds records 1..count of the open
// prefix file in file order, through the scratch copy above (the search
// file is open again afterwards). clearing goes to ClearSearchFile; filling and
// last to FillSearchFile.
void RebuildSearchFile(int32_t count, Progress* clearing = nullptr, Progress* filling = nullptr,
                       PrefixRecord* last = nullptr);
// The filling half of the rebuild, for callers that do their own work
// between the clearing and the filling (sort, deletion): adds records
// 1..count of the open prefix file to the cleared search file. progress,
// when given, is told each record's number once it is added (its size and
// end are the caller's); last, when given and count > 0, gets record count
// as read.
void FillSearchFile(int32_t count, Progress* progress = nullptr, PrefixRecord* last = nullptr);

// The filling of the cleared search file for records 1..prefixes.size()
// of the open prefix file when the caller holds their prefixes, in record
// order: the bytes FillSearchFile gives. Both write a cleared file front
// to back in large pieces, holding a window of the last nodes and nothing
// a record; an entry whose end node lies further back than the window (a
// rare bucket) is written in place. Whatever stops it, the file holds only
// entries of those records. progress as for FillSearchFile, for each
// record once its entry and its end node are written.
void FillSearchFileFrom(const std::vector<std::array<char, 5>>& prefixes, Progress* progress = nullptr);

// The prefix records of every entry whose prefix and the search text begin
// one with the other, in the order found; a one-letter search lists every
// entry starting with that letter. Stops at kMaxMatches matches. Entries
// naming a record outside 1..recordCount (the prefix file's record count;
// a damaged or stale file) are passed over.
// A lookup reads from the file only the chains it walks that no lookup
// has read since the file was opened or last written (they are kept), and
// no node twice, so a damaged chain that comes round again ends there with
// the entries it reached. Where a chain is dense (its nodes close together
// in the file, as in the other bucket of a large file) the walk reads the
// file many nodes at a time, the few between its own with them. What a bucket gives is what a walk from its own
// head reaches, whichever lookups came before.
// prefixes, when given, gets the prefix each found record's entry gave, in
// the same order: a search file built for another state of the list names
// records that no longer hold that prefix.
constexpr int kMaxMatches = 500;
std::vector<int32_t> FindPrefix(const std::string& search, int32_t recordCount,
                                std::vector<std::array<char, 5>>* prefixes = nullptr);

}  // namespace prefixdb
