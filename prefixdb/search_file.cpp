// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/search_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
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

namespace {

// The filling of a file that holds only its cleared heads, front to back:
// record w's entry goes to the end node of its bucket so far (a head, or
// the own end node of the bucket's record before), and its own end node
// 677 + w follows: the bytes one AddToSearchFile per record gives. The
// nodes from `base_` on are held in a window until the window is full,
// then its older half is written in one piece; an entry whose end node
// has left the window (a rare bucket, its record before far back) is
// written in place. So the fill holds the window and nothing a record.
class FrontToBack {
 public:
  explicit FrontToBack(Progress* progress) : progress_(progress), window_(size_t(kWindow) * kNodeLength) {
    for (int32_t b = 1; b <= kBucketCount; ++b) end_[size_t(b)] = b;
  }

  void Add(const char* prefix) {
    const int32_t w = added_ + 1;
    const int32_t own = kBucketCount + w;
    if (own - base_ >= kWindow) Flush(kWindow / 2);
    added_ = w;
    char* end = At(own);
    end[0] = 'N';
    std::memset(end + 1, ' ', 5);
    std::memset(end + 6, 0, 8);
    const int32_t b = BucketOf(std::string_view(prefix, 5));
    char entry[kNodeLength];
    entry[0] = 'J';
    std::memcpy(entry + 1, prefix, 5);
    PutLong(entry + 6, own);
    PutLong(entry + 10, w);
    const int32_t at = end_[size_t(b)];
    if (at >= base_) std::memcpy(At(at), entry, kNodeLength);
    else RT(dos::PutRecord(kSearchFileNumber, at, entry));
    end_[size_t(b)] = own;
  }

  // Writes what the window holds.
  void Finish() { Flush(kBucketCount + added_ - base_ + 1); }

 private:
  static constexpr int32_t kWindow = 65536;  // 896 KiB

  char* At(int32_t node) { return window_.data() + size_t(node - base_) * kNodeLength; }

  // Writes the first n nodes of the window (of the nodes up to record
  // added_'s end node), and tells the records whose end node is on file
  // now: each is in its chain.
  void Flush(int32_t n) {
    if (n <= 0) return;
    RT(dos::WriteAt(kSearchFileNumber, int64_t(base_ - 1) * kNodeLength, window_.data(), size_t(n) * kNodeLength));
    const size_t held = size_t(kBucketCount + added_ - base_ + 1) * kNodeLength;
    std::memmove(window_.data(), window_.data() + size_t(n) * kNodeLength, held - size_t(n) * kNodeLength);
    base_ += n;
    for (; progress_ && told_ < base_ - 1 - kBucketCount; ++told_) progress_->Step(told_ + 1);
  }

  Progress* progress_;
  std::vector<char> window_;
  std::array<int32_t, kBucketCount + 1> end_{};
  int32_t base_ = kBucketCount + 1;  // the first node of the window
  int32_t added_ = 0, told_ = 0;
};

}  // namespace

void FillSearchFile(int32_t count, Progress* progress, PrefixRecord* last) {
  // A file holding just the cleared heads (a rebuild's scratch copy, a
  // sort's emptied file) is written front to back from the prefixes read
  // in large pieces: the same bytes as one entry at a time, without the
  // chain-end writes all over the file.
  if (SearchNodeCount() == kBucketCount) {
    FlushRebuildWrites();
    ForgetChains();
    constexpr int32_t kPiece = 4096;
    std::vector<char> images(size_t(kPiece) * kRecordLength);
    FrontToBack fill(progress);
    for (int32_t first = 1; first <= count; first += kPiece) {
      const int32_t n = std::min(kPiece, count - first + 1);
      ReadPrefixRecords(first, n, images.data());
      for (int32_t i = 0; i < n; ++i) fill.Add(images.data() + size_t(i) * kRecordLength);
    }
    fill.Finish();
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
  FrontToBack fill(progress);
  for (const std::array<char, 5>& p : prefixes) fill.Add(p.data());
  fill.Finish();
}

}  // namespace prefixdb
