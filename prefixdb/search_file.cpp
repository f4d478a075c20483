// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/search_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "platform/dos.h"
#include "platform/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/progress.h"
#include "prefixdb/scratch_file.h"

namespace prefixdb {

const char* const kSearchFileName = "meridan.pri";

namespace {

// Lookups keep the chains in memory (below); every write forgets them.
void ForgetChains();
// Entry writes of a rebuild still held back (below).
void FlushRebuildWrites();

void PutLong(char* out, int32_t value) {
  const uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
}

int32_t GetLong(const char* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[i])) << (8 * i);
  return int32_t(v);
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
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
  RT(dos::Open(kSearchFileName, dos::Mode::BinaryRead, kSearchFileNumber, kNodeLength));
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

namespace {
void FlushRebuildWrites() {
  RebuildState& r = Rebuild();
  if (r.pending.empty()) return;
  std::stable_sort(r.pending.begin(), r.pending.end(),
                   [](const PendingWrite& a, const PendingWrite& b) { return a.node < b.node; });
  for (const PendingWrite& w : r.pending) RT(dos::PutRecord(kSearchFileNumber, w.node, w.bytes));
  r.pending.clear();
}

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

namespace {

// Lookups keep what they have read of the chains in memory, in chain
// order, until the file is written, closed or opened again: the editor
// looks up prefix after prefix on an index that only changes when a record
// is appended, and the other bucket holds a few thousand entries that every
// call sign starting with a digit walks. A chain is read from the file as
// far as a lookup walks it, and no further: a lookup that ends at its 500th
// match leaves the rest of the chain unread, and a lookup costs the walk of
// its own chains, whatever the size of the rest of the file.
//
// A chain is what a walk from its head reaches, each bucket on its own: it
// ends at its empty end node, at a next outside the file, or where it comes
// back to a node of its own (a damaged file). So what a bucket holds never
// depends on which lookups came before.
struct ChainEntry {
  char prefix[5];
  uint8_t length;  // without trailing blanks
  int32_t record;
};

// A node's entry as a lookup keeps it: the prefix with its length without
// trailing blanks, and the record.
ChainEntry EntryOf(const SearchNode& n) {
  ChainEntry entry;
  std::memcpy(entry.prefix, n.Prefix.data(), 5);
  uint8_t len = 5;
  while (len > 0 && entry.prefix[len - 1] == ' ') --len;
  entry.length = len;
  entry.record = n.Record;
  return entry;
}
struct Chain {
  bool complete = false;  // walked to its end
  int32_t resume = 0;     // the node the walk goes on with while not complete
  bool blank = false;     // holds an all-blank prefix
  std::vector<ChainEntry> entries;
  std::vector<int32_t> nodes;  // the node of each entry
  // How the walk ended: at its empty end node (endNode), or before node
  // `after`, which lies outside the file or is one of its own nodes.
  int32_t endNode = 0;
  int32_t after = 0;
  // For long chains without a blank entry: the positions of the entries
  // by their first character, in chain order.
  std::vector<std::vector<uint32_t>> byFirst;
};
struct ChainCache {
  int32_t nodes = -1;        // node count when the first chain was read; -1 none yet
  // By bucket, 1..677; a chain is made when a lookup first walks it.
  std::vector<std::unique_ptr<Chain>> chain;
};
ChainCache& Chains() {
  static ChainCache cache;
  return cache;
}
void ForgetChains() {
  ChainCache& c = Chains();
  if (c.nodes < 0) return;
  c.nodes = -1;
  std::vector<std::unique_ptr<Chain>>().swap(c.chain);
}

constexpr size_t kIndexedChain = 64;
// Nodes a walk reads at a time beyond what a lookup has matched so far.
constexpr size_t kWalkStep = 256;

// The nodes one lookup has read, and the chains it read them for: no node
// is read twice in one lookup. A chain that runs into a node another chain
// of the same lookup has read (damaged chains that lead into each other)
// goes on through that chain's nodes as they were read, without reading
// them again.
struct LookupReads {
  // The nodes read: while few, their numbers in an open-addressed table
  // (0: a free slot; node numbers start at 1), so that a short chain of a
  // large file costs memory for its own nodes only; once the table would
  // be larger than one bit per node of the file, that bit set.
  std::vector<int32_t> table;
  size_t used = 0;
  int shift = 64;  // 64 - log2 of the table size
  std::vector<uint64_t> bits;
  std::vector<int32_t> buckets;  // chains read by this lookup, each walked to its end but the last

  size_t SlotOf(int32_t node) const {
    const size_t mask = table.size() - 1;
    size_t i = size_t((uint64_t(uint32_t(node)) * 0x9E3779B97F4A7C15ull) >> shift);
    while (table[i] != 0 && table[i] != node) i = (i + 1) & mask;
    return i;
  }
  bool Has(int32_t node) const {
    if (!bits.empty()) return (bits[size_t(node) >> 6] >> (node & 63) & 1) != 0;
    return !table.empty() && table[SlotOf(node)] == node;
  }
  // `count`: the nodes of the file, none past it.
  void Mark(int32_t node, int32_t count) {
    if (bits.empty() && 2 * (used + 1) > table.size()) {
      const size_t size = std::max<size_t>(256, 2 * table.size());
      const size_t words = (size_t(count) >> 6) + 1;
      if (size * sizeof(int32_t) > words * sizeof(uint64_t)) {
        bits.assign(words, 0);
        for (int32_t n : table)
          if (n != 0) bits[size_t(n) >> 6] |= uint64_t(1) << (n & 63);
        std::vector<int32_t>().swap(table);
      } else {
        std::vector<int32_t> old(size, 0);
        old.swap(table);
        shift = 64 - __builtin_ctzll(table.size());
        for (int32_t n : old)
          if (n != 0) table[SlotOf(n)] = n;
      }
    }
    if (!bits.empty()) {
      bits[size_t(node) >> 6] |= uint64_t(1) << (node & 63);
      return;
    }
    int32_t& slot = table[SlotOf(node)];
    if (slot == 0) {
      slot = node;
      ++used;
    }
  }
};

void Append(Chain& ch, int32_t node, const ChainEntry& entry) {
  const uint32_t i = uint32_t(ch.entries.size());
  ch.entries.push_back(entry);
  ch.nodes.push_back(node);
  if (entry.length == 0 && !ch.blank) {
    ch.blank = true;
    std::vector<std::vector<uint32_t>>().swap(ch.byFirst);  // a blank entry matches every search
  }
  if (!ch.byFirst.empty()) ch.byFirst[uint8_t(entry.prefix[0])].push_back(i);
}

// After a walk step: long chains get their index by first character.
void IndexIfLong(Chain& ch) {
  if (ch.byFirst.empty() && !ch.blank && ch.entries.size() > kIndexedChain) {
    ch.byFirst.assign(256, {});
    for (uint32_t i = 0; i < ch.entries.size(); ++i) ch.byFirst[uint8_t(ch.entries[i].prefix[0])].push_back(i);
  }
}

size_t PositionIn(const Chain& ch, int32_t node) {
  return size_t(std::find(ch.nodes.begin(), ch.nodes.end(), node) - ch.nodes.begin());
}

// The careful walk of a damaged chain, to its end: its own nodes are
// remembered, so it ends where it comes round; a node another chain of
// this lookup has read is not read again, the walk goes on through that
// chain's nodes as it met them.
void WalkDamaged(Chain& ch, int32_t node, LookupReads& reads, int32_t bucket) {
  const ChainCache& c = Chains();
  std::unordered_set<int32_t> own(ch.nodes.begin(), ch.nodes.end());
  for (;;) {
    if (node < 1 || node > c.nodes || own.count(node) != 0) {
      ch.after = node;
      return;
    }
    if (reads.Has(node)) {
      // Read by a chain walked before in this lookup, which is complete.
      const Chain* a = nullptr;
      size_t i = 0;
      for (int32_t b : reads.buckets) {
        if (b == bucket) continue;
        const Chain& other = *c.chain[size_t(b)];
        if (node == other.endNode) {
          ch.endNode = node;
          return;
        }
        i = PositionIn(other, node);
        if (i < other.nodes.size()) {
          a = &other;
          break;
        }
      }
      if (a == nullptr) {
        ch.after = node;  // not reached: every node read belongs to a chain read
        return;
      }
      for (; i < a->nodes.size(); ++i) {
        if (own.count(a->nodes[i]) != 0) {
          ch.after = a->nodes[i];
          return;
        }
        Append(ch, a->nodes[i], a->entries[i]);
        own.insert(a->nodes[i]);
      }
      if (a->endNode != 0) {
        ch.endNode = a->endNode;
        return;
      }
      node = a->after;
      continue;
    }
    reads.Mark(node, c.nodes);
    SearchNode n;
    ReadNode(node, n);
    if (n.Next == 0) {
      ch.endNode = node;
      return;
    }
    Append(ch, node, EntryOf(n));
    own.insert(node);
    node = n.Next;
  }
}

// Walks chain `bucket` on by up to `step` nodes, or to its end. A sound
// chain climbs: each next lies past its node (the heads come first, every
// further node is appended), so it cannot come round to itself, and what
// this lookup has not read no other chain of it holds. The first next that
// does not climb, or a node this lookup has read, is damage: the rest of
// the chain is then walked carefully and at once.
void WalkOn(int32_t bucket, size_t step, LookupReads& reads) {
  ChainCache& c = Chains();
  Chain& ch = *c.chain[size_t(bucket)];
  if (std::find(reads.buckets.begin(), reads.buckets.end(), bucket) == reads.buckets.end())
    reads.buckets.push_back(bucket);
  int32_t node = ch.resume;
  int32_t last = ch.nodes.empty() ? 0 : ch.nodes.back();
  for (size_t k = 0; k < step; ++k) {
    if (node < 1 || node > c.nodes) {
      ch.after = node;
      ch.complete = true;
      break;
    }
    if (node <= last || reads.Has(node)) {
      WalkDamaged(ch, node, reads, bucket);
      ch.complete = true;
      break;
    }
    reads.Mark(node, c.nodes);
    SearchNode n;
    ReadNode(node, n);
    if (n.Next == 0) {
      ch.endNode = node;
      ch.complete = true;
      break;
    }
    Append(ch, node, EntryOf(n));
    last = node;
    node = n.Next;
  }
  ch.resume = ch.complete ? 0 : node;
  IndexIfLong(ch);
}

// One entry against the search text: the entry's prefix p and q begin one
// with the other (neither counts as beginning with an empty text).
inline bool Matches(const ChainEntry& entry, const std::string& q) {
  const size_t n = std::min<size_t>(entry.length, q.size());
  return entry.length + q.size() > 0 && std::memcmp(entry.prefix, q.data(), n) == 0;
}

// The records one lookup has found, and the prefix file's record count;
// prefixes, when given, gets the prefix each record's entry gave.
struct Findings {
  int32_t recordCount = 0;
  std::vector<int32_t> records;
  std::vector<std::array<char, 5>>* prefixes = nullptr;
};

// Adds a found entry's record; false when the list is full (the search ends).
inline bool Found(Findings& f, const ChainEntry& entry) {
  const int32_t record = entry.record;
  // An entry of a damaged file that names no record of the prefix file is
  // not a finding: loading it would read, and saving it write, far past
  // the end of the prefix file.
  if (record < 1 || record > f.recordCount) return true;
  if (f.records.size() == size_t(kMaxMatches)) return false;
  f.records.push_back(record);
  if (f.prefixes) {
    f.prefixes->emplace_back();
    std::memcpy(f.prefixes->back().data(), entry.prefix, 5);
  }
  return true;
}

// Every match of q in one bucket, in chain order; false when the match
// list is full. The chain is walked on as far as the search gets.
bool SearchChain(int32_t bucket, const std::string& q, LookupReads& reads, Findings& found) {
  ChainCache& c = Chains();
  if (c.nodes < 0) {
    c.nodes = SearchNodeCount();
    c.chain.resize(size_t(kBucketCount) + 1);
  }
  if (!c.chain[size_t(bucket)]) {
    c.chain[size_t(bucket)] = std::make_unique<Chain>();
    c.chain[size_t(bucket)]->resume = bucket;  // the walk starts at the head
  }
  Chain& ch = *c.chain[size_t(bucket)];
  size_t from = 0;  // entries searched so far
  for (;;) {
    if (!ch.byFirst.empty() && !q.empty()) {
      // No blank entry here, so only entries with q's first character match.
      const std::vector<uint32_t>& list = ch.byFirst[uint8_t(q[0])];
      for (auto it = std::lower_bound(list.begin(), list.end(), uint32_t(from)); it != list.end(); ++it)
        if (Matches(ch.entries[*it], q) && !Found(found, ch.entries[*it])) return false;
    } else {
      for (size_t i = from; i < ch.entries.size(); ++i)
        if (Matches(ch.entries[i], q) && !Found(found, ch.entries[i])) return false;
    }
    from = ch.entries.size();
    if (ch.complete) return true;
    WalkOn(bucket, kWalkStep, reads);
  }
}

}  // namespace

std::vector<int32_t> FindPrefix(const std::string& search, int32_t recordCount,
                                std::vector<std::array<char, 5>>* prefixes) {
  LookupReads reads;
  if (prefixes) prefixes->clear();
  Findings found{recordCount, {}, prefixes};
  std::string q = TrimRight(search);
  if (q.empty())
    q = "  ";
  else if (q.size() == 1)
    q += ' ';
  int letterScan = 0;
  for (;;) {
    const int32_t bucket = BucketOf(q);
    q = TrimRight(q);
    if (q.size() == 1 && q[0] >= 'A' && q[0] <= 'Z') letterScan = 64;
    if (!SearchChain(bucket, q, reads, found)) break;
    if (letterScan == 0) break;
    if (++letterScan == 91) break;
    if (q.size() == 1)
      q += char(letterScan);
    else
      q[1] = char(letterScan);
  }
  return std::move(found.records);
}

}  // namespace prefixdb
