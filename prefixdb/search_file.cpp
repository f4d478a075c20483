// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/search_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/progress.h"
#include "prefixdb/scratch_file.h"
#include "prefixdb/search_chains.h"

namespace prefixdb {

const char* const kSearchFileName = "meridan.pri";

namespace {

void PutLong(char* out, int32_t value) {
  const uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
}

SearchNode EntryNode(const std::string& prefix, int32_t next, int32_t record) {
  SearchNode node;
  node.Flag = 'J';
  node.Prefix.assign(5, ' ');
  node.Prefix.replace(0, std::min<size_t>(prefix.size(), 5), prefix, 0, 5);
  node.Next = next;
  node.Record = record;
  return node;
}

// Chain ends of a rebuild in progress: node number of each bucket's empty
// end node, and the node count as the rebuild has made it.
// The entry writes of a rebuild land on the old end nodes of their chains,
// all over the file; they are gathered and written in file order, a batch
// at a time, so each page of the file is visited once per batch instead of
// once per entry. Memory stays the same whatever the file size.
constexpr size_t kPendingWrites = 32768;
struct PendingWrite {
  int32_t node;
  char bytes[kNodeLength];
};
struct RebuildState {
  bool active = false;
  std::array<int32_t, kBucketCount + 1> end{};
  int32_t nodes = 0;
  std::vector<PendingWrite> pending;
};
RebuildState& Rebuild() {
  static RebuildState state;
  return state;
}

}  // namespace

std::string EncodeNode(const SearchNode& node) {
  char bytes[kNodeLength];
  bytes[0] = node.Flag;
  std::memset(bytes + 1, ' ', 5);
  std::memcpy(bytes + 1, node.Prefix.data(), std::min<size_t>(node.Prefix.size(), 5));
  PutLong(bytes + 6, node.Next);
  PutLong(bytes + 10, node.Record);
  return std::string(bytes, kNodeLength);
}

SearchNode DecodeNode(const char* bytes) {
  SearchNode node;
  node.Flag = bytes[0];
  node.Prefix.assign(bytes + 1, 5);
  node.Next = GetLong(bytes + 6);
  node.Record = GetLong(bytes + 10);
  return node;
}

int32_t OpenSearchFile() {
  ForgetChains();
  RT(dos::Open(kSearchFileName, dos::Mode::Random, kSearchFileNumber, kNodeLength));
  return SearchNodeCount();
}

int32_t OpenSearchFileToRead() {
  ForgetChains();
  RT(dos::Open(kSearchFileName, dos::Mode::Snapshot, kSearchFileNumber, kNodeLength));
  return SearchNodeCount();
}

void CloseSearchFile() {
  FlushRebuildWrites();
  ForgetChains();
  RT(dos::Close(kSearchFileNumber));
}

int32_t SearchNodeCount() {
  const int64_t length = RT(dos::Length(kSearchFileNumber));
  return int32_t(std::llrint(double(length) / kNodeLength));
}

void ReadNode(int32_t number, SearchNode& node) {
  FlushRebuildWrites();
  char bytes[kNodeLength];
  RT(dos::GetRecord(kSearchFileNumber, number, bytes));
  node = DecodeNode(bytes);
}

void WriteNode(int32_t number, const SearchNode& node) {
  FlushRebuildWrites();
  ForgetChains();
  const std::string bytes = EncodeNode(node);
  RT(dos::PutRecord(kSearchFileNumber, number, bytes.data()));
}

int32_t BucketOf(std::string_view prefix) {
  const int c1 = prefix.size() > 0 ? uint8_t(prefix[0]) : ' ';
  const int c2 = prefix.size() > 1 ? uint8_t(prefix[1]) : ' ';
  if (c1 >= 'A' && c1 <= 'Z' && c2 >= 'A' && c2 <= 'Z') return 26 * (c1 - 65) + (c2 - 65) + 1;
  return kOtherBucket;
}

void ClearSearchFile(Progress* progress) {
  const SearchNode empty;
  if (progress) progress->Begin(kBucketCount);
  for (int32_t i = 1; i <= kBucketCount; ++i) {
    WriteNode(i, empty);
    if (progress) progress->Step(i);
  }
  if (progress) progress->End();
}

void AddToSearchFile(const std::string& prefix, int32_t record) {
  const int32_t count = SearchNodeCount();
  int32_t node = BucketOf(prefix);
  SearchNode current;
  // Follow the chain to its empty end node. A bucket head past the end of
  // a short file counts as an empty end node. A damaged chain ends the walk
  // at the last node before a next outside the file, or where the chain
  // leads back into itself, so that no entry is cut off.
  bool ended = true;
  if (node <= count) {
    std::unordered_set<int32_t> seen;
    for (;;) {
      ReadNode(node, current);
      if (current.Next == 0) break;
      seen.insert(node);
      if (current.Next < 1 || current.Next > count || seen.count(current.Next) != 0) {
        ended = false;
        break;
      }
      node = current.Next;
    }
  }
  // The first record past the end of the file, never one of the heads.
  int32_t m = std::max(count, kBucketCount) + 1;
  if (!ended) {
    // Keep the last readable entry and hang the new one behind it.
    current.Next = m;
    WriteNode(node, current);
    node = m++;
  }
  WriteNode(node, EntryNode(prefix, m, record));
  WriteNode(m, SearchNode{});
}

void FlushRebuildWrites() {
  RebuildState& r = Rebuild();
  if (r.pending.empty()) return;
  std::stable_sort(r.pending.begin(), r.pending.end(),
                   [](const PendingWrite& a, const PendingWrite& b) { return a.node < b.node; });
  for (const PendingWrite& w : r.pending) RT(dos::PutRecord(kSearchFileNumber, w.node, w.bytes));
  r.pending.clear();
}

namespace {

// The rebuild of the cleared file: BeginSearchRebuild, then
// AddToSearchRebuild for each record in file order, then EndSearchRebuild.
// The file gets exactly the bytes that AddToSearchFile would give, but each
// chain's end is remembered, so no chain is walked again from its head.
void BeginSearchRebuild() {
  RebuildState& r = Rebuild();
  r.active = true;
  r.pending.clear();
  r.pending.reserve(kPendingWrites);
  for (int32_t b = 1; b <= kBucketCount; ++b) r.end[size_t(b)] = b;
  r.nodes = std::max(SearchNodeCount(), kBucketCount);
}

void AddToSearchRebuild(const std::string& prefix, int32_t record) {
  RebuildState& r = Rebuild();
  if (!r.active) {
    AddToSearchFile(prefix, record);
    return;
  }
  const int32_t b = BucketOf(prefix);
  const int32_t m = r.nodes + 1;
  ForgetChains();
  PendingWrite w;
  w.node = r.end[size_t(b)];
  const std::string bytes = EncodeNode(EntryNode(prefix, m, record));
  std::memcpy(w.bytes, bytes.data(), kNodeLength);
  r.pending.push_back(w);
  // The new end node extends the file now, in order; its entry, if one
  // comes, is a later pending write.
  const std::string empty = EncodeNode(SearchNode{});
  RT(dos::PutRecord(kSearchFileNumber, m, empty.data()));
  if (r.pending.size() >= kPendingWrites) FlushRebuildWrites();
  r.end[size_t(b)] = m;
  r.nodes = m;
}

void EndSearchRebuild() {
  FlushRebuildWrites();
  Rebuild().active = false;
}

}  // namespace

void EmptySearchFile() {
  if (SearchNodeCount() == 0) return;
  CloseSearchFile();
  RT(dos::Kill(kSearchFileName));
  OpenSearchFile();
}

std::string SearchScratchName() { return std::string(kSearchFileName) + "." + std::to_string(::getpid()) + ".$$$"; }

void BeginSearchReplacement() {
  CloseSearchFile();
  const std::string scratch = SearchScratchName();
  dos::MarkScratch(scratch);  // gone on every way out that does not put it in place
  OpenEmptied(scratch, kSearchFileNumber, kNodeLength);
}

void EndSearchReplacement() {
  FlushRebuildWrites();
  ForgetChains();
  CommitAndReplace(kSearchFileNumber, SearchScratchName(), kSearchFileName);
  OpenSearchFile();
}

void RebuildSearchFile(int32_t count, Progress* clearing, Progress* filling, PrefixRecord* last) {
  BeginSearchReplacement();
  ClearSearchFile(clearing);
  FillSearchFile(count, filling, last);
  EndSearchReplacement();
}

void FillSearchFile(int32_t count, Progress* progress, PrefixRecord* last) {
  // A file holding just the cleared heads (a rebuild's scratch copy, a
  // sort's emptied file) is written front to back from the prefixes read
  // in large pieces: the same bytes as one entry at a time, without the
  // chain-end writes all over the file.
  if (SearchNodeCount() == kBucketCount) {
    constexpr int32_t kPiece = 4096;
    PrefixTable prefixes(size_t(std::max(count, 0)));
    std::vector<char> images(size_t(kPiece) * kRecordLength);
    for (int32_t first = 1; first <= count; first += kPiece) {
      const int32_t n = std::min(kPiece, count - first + 1);
      ReadPrefixRecords(first, n, images.data());
      for (int32_t i = 0; i < n; ++i)
        std::memcpy(prefixes[size_t(first - 1 + i)].data(), images.data() + size_t(i) * kRecordLength, 5);
    }
    FillSearchFileFrom(prefixes, progress);
    if (last != nullptr && count > 0) *last = ReadPrefixRecord(count);
    return;
  }
  BeginSearchRebuild();
  PrefixRecord record;
  for (int32_t r = 1; r <= count; ++r) {
    record = ReadPrefixRecord(r);
    AddToSearchRebuild(record.Prefix, r);
    if (progress) progress->Step(r);
  }
  EndSearchRebuild();
  if (last != nullptr && count > 0) *last = std::move(record);
}

void FillSearchFileFrom(const std::vector<std::array<char, 5>>& prefixes, Progress* progress) {
  FlushRebuildWrites();
  ForgetChains();
  const int32_t count = int32_t(prefixes.size());
  // Each record's successor in its bucket (0: the last of it), from the
  // end; what is left in `first` is each bucket's first record.
  std::vector<int32_t> next(size_t(count) + 1, 0);
  std::array<int32_t, kBucketCount + 1> first{};
  for (int32_t w = count; w >= 1; --w) {
    const std::array<char, 5>& p = prefixes[size_t(w - 1)];
    const int32_t b = BucketOf(std::string_view(p.data(), p.size()));
    next[size_t(w)] = first[size_t(b)];
    first[size_t(b)] = w;
  }
  // Node i holds the entry of record r (0: the empty end node); its next
  // is r's own end node, 677 + r.
  constexpr int32_t kRun = 8;
  char run[kRun * kNodeLength];
  int32_t inRun = 0, runFirst = 1, shown = 0;
  auto put = [&](int32_t r) {
    char* at = run + size_t(inRun) * kNodeLength;
    if (r == 0) {
      at[0] = 'N';
      std::memset(at + 1, ' ', 5);
      PutLong(at + 6, 0);
      PutLong(at + 10, 0);
    } else {
      at[0] = 'J';
      std::memcpy(at + 1, prefixes[size_t(r - 1)].data(), 5);
      PutLong(at + 6, kBucketCount + r);
      PutLong(at + 10, r);
    }
    if (++inRun < kRun) return;
    RT(dos::WriteAt(kSearchFileNumber, int64_t(runFirst - 1) * kNodeLength, run, size_t(inRun) * kNodeLength));
    runFirst += inRun;
    inRun = 0;
    // Every record whose end node is on file now is in its chain.
    for (; progress && shown < runFirst - 1 - kBucketCount; ++shown) progress->Step(shown + 1);
  };
  for (int32_t b = 1; b <= kBucketCount; ++b) put(first[size_t(b)]);
  for (int32_t w = 1; w <= count; ++w) put(next[size_t(w)]);
  if (inRun > 0) {
    RT(dos::WriteAt(kSearchFileNumber, int64_t(runFirst - 1) * kNodeLength, run, size_t(inRun) * kNodeLength));
    runFirst += inRun;
    inRun = 0;
  }
  for (; progress && shown < count; ++shown) progress->Step(shown + 1);
}

}  // namespace prefixdb
