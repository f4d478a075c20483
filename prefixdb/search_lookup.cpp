// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup of the search file: FindPrefix and the chains it keeps.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"
#include "prefixdb/search_chains.h"
#include "prefixdb/search_file.h"

namespace prefixdb {

namespace {

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Up to five characters as one number, character i at bits 8i.
inline uint64_t WordOf(const char* p, size_t n) {
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t(uint8_t(p[i])) << (8 * i);
  return w;
}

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
  int32_t nodes = -1;      // node count when the first chain was read; -1 none yet
  int64_t wholeNodes = 0;  // the nodes wholly on file then (a partial last one reads as blanks)
  // By bucket, 1..677; a chain is made when a lookup first walks it.
  std::vector<std::unique_ptr<Chain>> chain;
};
ChainCache& Chains() {
  static ChainCache cache;
  return cache;
}

}  // namespace

void ForgetChains() {
  ChainCache& c = Chains();
  if (c.nodes < 0) return;
  c.nodes = -1;
  std::vector<std::unique_ptr<Chain>>().swap(c.chain);
}

namespace {

constexpr size_t kIndexedChain = 64;
// Nodes a walk reads at a time beyond what a lookup has matched so far.
constexpr size_t kWalkStep = 256;
// A chain whose next node lies at most kDenseGap nodes past its last one
// is dense there (the other bucket holds a third of a large file): the
// walk reads the file from that node on a window of kWindowNodes at once
// instead of a node at a time. A sparse chain still reads its own nodes
// only.
constexpr int32_t kDenseGap = 32;
constexpr int32_t kWindowNodes = 4096;  // 56 KiB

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
  // The nodes windowFirst.. of the file as a dense walk read them at once.
  std::vector<char> window;
  int32_t windowFirst = 0, windowCount = 0;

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
    if (!bits.empty()) {
      bits[size_t(node) >> 6] |= uint64_t(1) << (node & 63);
      return;
    }
    if (2 * (used + 1) > table.size()) {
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

// The chain's last entry, just added, came from node `node`.
void Added(Chain& ch, int32_t node) {
  const ChainEntry& entry = ch.entries.back();
  ch.nodes.push_back(node);
  if (entry.length == 0 && !ch.blank) {
    ch.blank = true;
    std::vector<std::vector<uint32_t>>().swap(ch.byFirst);  // a blank entry matches every search
  }
  if (!ch.byFirst.empty()) ch.byFirst[uint8_t(entry.prefix[0])].push_back(uint32_t(ch.entries.size() - 1));
}

void Append(Chain& ch, int32_t node, const ChainEntry& entry) {
  ch.entries.push_back(entry);
  Added(ch, node);
}

// A node's entry as a lookup keeps it, from the node's 14 bytes: the
// prefix with its length without trailing blanks, and the record (made in
// place: the entry is read back at once).
void AppendNode(Chain& ch, int32_t node, const char* bytes) {
  ChainEntry& entry = ch.entries.emplace_back();
  std::memcpy(entry.prefix, bytes + 1, 5);
  // The last byte that is not a blank ends the prefix (no loop: the
  // lengths of a long chain's prefixes follow no pattern).
  const uint64_t other = WordOf(bytes + 1, 5) ^ 0x2020202020ull;
  entry.length = other == 0 ? 0 : uint8_t((63 - __builtin_clzll(other)) / 8 + 1);
  entry.record = GetLong(bytes + 10);
  Added(ch, node);
}

// When a lookup comes back to a long chain, the chain gets its index by
// first character (the lookup that reads a chain searches what it reads
// once, the index would only cost it).
void IndexIfLong(Chain& ch) {
  if (ch.byFirst.empty() && !ch.blank && ch.entries.size() > kIndexedChain) {
    std::array<uint32_t, 256> count{};
    for (const ChainEntry& e : ch.entries) ++count[uint8_t(e.prefix[0])];
    ch.byFirst.assign(256, {});
    for (size_t c = 0; c < 256; ++c) ch.byFirst[c].reserve(count[c]);
    for (uint32_t i = 0; i < ch.entries.size(); ++i) ch.byFirst[uint8_t(ch.entries[i].prefix[0])].push_back(i);
  }
}

size_t PositionIn(const Chain& ch, int32_t node) {
  return size_t(std::find(ch.nodes.begin(), ch.nodes.end(), node) - ch.nodes.begin());
}

// The 14 bytes of node `node` of a walk whose last node was `last`: from
// the window, or a window read from `node` on where the walk is dense, or
// the node alone into `one`.
const char* NodeBytes(int32_t node, int32_t last, LookupReads& reads, char* one) {
  if (node >= reads.windowFirst && node - reads.windowFirst < reads.windowCount)
    return reads.window.data() + size_t(node - reads.windowFirst) * kNodeLength;
  const int64_t whole = Chains().wholeNodes - (node - 1);
  if (last > 0 && node > last && node - last <= kDenseGap && whole > 1) {
    const int32_t n = int32_t(std::min<int64_t>(kWindowNodes, whole));
    reads.window.resize(size_t(kWindowNodes) * kNodeLength);
    reads.windowCount = 0;  // until the read is whole
    RT(dos::ReadAt(kSearchFileNumber, int64_t(node - 1) * kNodeLength, reads.window.data(), size_t(n) * kNodeLength));
    reads.windowFirst = node;
    reads.windowCount = n;
    return reads.window.data();
  }
  RT(dos::GetRecord(kSearchFileNumber, node, one));
  return one;
}

// Where a walk runs into a node another chain of this lookup has read
// (damaged chains that lead into each other): it goes on through that
// chain's nodes as that chain met them, without reading them again, and
// ends where it comes round to one of its own. The node the walk goes on
// with, or 0 when the chain ended here.
int32_t WalkThroughOther(Chain& ch, int32_t node, const LookupReads& reads, int32_t bucket,
                         std::unordered_set<int32_t>& own) {
  const ChainCache& c = Chains();
  const Chain* a = nullptr;
  size_t i = 0;
  for (int32_t b : reads.buckets) {
    if (b == bucket) continue;
    const Chain& other = *c.chain[size_t(b)];
    if (node == other.endNode) {
      ch.endNode = node;
      return 0;
    }
    i = PositionIn(other, node);
    if (i < other.nodes.size()) {
      a = &other;
      break;
    }
  }
  if (a == nullptr) {
    ch.after = node;  // not reached: every node read belongs to a chain read
    return 0;
  }
  for (; i < a->nodes.size(); ++i) {
    if (own.count(a->nodes[i]) != 0) {
      ch.after = a->nodes[i];
      return 0;
    }
    Append(ch, a->nodes[i], a->entries[i]);
    own.insert(a->nodes[i]);
  }
  if (a->endNode != 0) {
    ch.endNode = a->endNode;
    return 0;
  }
  return a->after;
}

// Walks chain `bucket` on by up to `step` nodes, or to its end. A sound
// chain climbs: each next lies past its node (the heads come first, every
// further node is appended), so it cannot come round to itself, and what
// this lookup has not read no other chain of it holds. The first next that
// does not climb, or a node this lookup has read, is damage: from there
// the walk remembers the chain's own nodes, so that it ends where it comes
// round, and goes on to the end at once.
void WalkOn(int32_t bucket, size_t step, LookupReads& reads) {
  ChainCache& c = Chains();
  Chain& ch = *c.chain[size_t(bucket)];
  if (std::find(reads.buckets.begin(), reads.buckets.end(), bucket) == reads.buckets.end())
    reads.buckets.push_back(bucket);
  int32_t node = ch.resume;
  int32_t last = ch.nodes.empty() ? 0 : ch.nodes.back();
  // A long dense chain gets room for every node left in the file: what it
  // does not fill is never touched, so it costs no memory, and the walk
  // copies no entry again as the chain grows.
  if (ch.entries.size() > kIndexedChain && ch.entries.capacity() < ch.entries.size() * 4 && last > bucket &&
      int64_t(last - bucket) <= int64_t(ch.entries.size()) * kDenseGap) {
    ch.entries.reserve(ch.entries.size() + size_t(c.nodes - last));
    ch.nodes.reserve(ch.nodes.size() + size_t(c.nodes - last));
  }
  bool damaged = false;
  std::unordered_set<int32_t> own;  // the chain's nodes, once damaged
  for (size_t k = 0; damaged || k < step; ++k) {
    if (node < 1 || node > c.nodes) {
      ch.after = node;
      ch.complete = true;
      break;
    }
    const bool read = reads.Has(node);
    if (!damaged && (node <= last || read)) {
      damaged = true;
      own.insert(ch.nodes.begin(), ch.nodes.end());
    }
    if (damaged && own.count(node) != 0) {
      ch.after = node;
      ch.complete = true;
      break;
    }
    if (read) {
      node = WalkThroughOther(ch, node, reads, bucket, own);
      if (node == 0) {
        ch.complete = true;
        break;
      }
      continue;
    }
    reads.Mark(node, c.nodes);
    char one[kNodeLength];
    const char* bytes = NodeBytes(node, last, reads, one);
    const int32_t next = GetLong(bytes + 6);
    if (next == 0) {
      ch.endNode = node;
      ch.complete = true;
      break;
    }
    AppendNode(ch, node, bytes);
    if (damaged) own.insert(node);
    last = node;
    node = next;
  }
  ch.resume = ch.complete ? 0 : node;
}

// A search text as its entries are matched against it: its first five
// characters as one number (WordOf), and its length.
struct Query {
  uint64_t word = 0;
  size_t size = 0;
};
Query QueryOf(const std::string& q) { return {WordOf(q.data(), std::min<size_t>(q.size(), 5)), q.size()}; }

// One entry against the search text: the entry's prefix p and q begin one
// with the other (neither counts as beginning with an empty text). The
// bytes both have are compared at once: the walk of a long chain compares
// every entry.
inline bool Matches(const ChainEntry& entry, const Query& q) {
  const size_t n = std::min<size_t>(entry.length, q.size);
  const uint64_t mask = (uint64_t(1) << (8 * n)) - 1;  // n <= 5
  return ((WordOf(entry.prefix, 5) ^ q.word) & mask) == 0 && entry.length + q.size > 0;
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
    const int64_t length = RT(dos::Length(kSearchFileNumber));
    c.nodes = int32_t(std::llrint(double(length) / kNodeLength));  // as SearchNodeCount
    c.wholeNodes = length / kNodeLength;
    c.chain.resize(size_t(kBucketCount) + 1);
  }
  if (!c.chain[size_t(bucket)]) {
    c.chain[size_t(bucket)] = std::make_unique<Chain>();
    c.chain[size_t(bucket)]->resume = bucket;  // the walk starts at the head
  }
  Chain& ch = *c.chain[size_t(bucket)];
  IndexIfLong(ch);
  const Query query = QueryOf(q);
  size_t from = 0;  // entries searched so far
  for (;;) {
    if (!ch.byFirst.empty() && !q.empty()) {
      // No blank entry here, so only entries with q's first character match.
      const std::vector<uint32_t>& list = ch.byFirst[uint8_t(q[0])];
      for (auto it = std::lower_bound(list.begin(), list.end(), uint32_t(from)); it != list.end(); ++it)
        if (Matches(ch.entries[*it], query) && !Found(found, ch.entries[*it])) return false;
    } else {
      for (size_t i = from; i < ch.entries.size(); ++i)
        if (Matches(ch.entries[i], query) && !Found(found, ch.entries[i])) return false;
    }
    from = ch.entries.size();
    if (ch.complete) return true;
    WalkOn(bucket, kWalkStep, reads);
  }
}

}  // namespace

std::vector<int32_t> FindPrefix(const std::string& search, int32_t recordCount,
                                std::vector<std::array<char, 5>>* prefixes) {
  FlushRebuildWrites();  // the walk reads the file as it stands
  LookupReads reads;
  if (prefixes) prefixes->clear();
  Findings found{recordCount, {}, prefixes};
  std::string q = TrimRight(search);
  if (q.empty()) q = "  ";
  else if (q.size() == 1) q += ' ';
  int letterScan = 0;
  for (;;) {
    const int32_t bucket = BucketOf(q);
    q = TrimRight(q);
    if (q.size() == 1 && q[0] >= 'A' && q[0] <= 'Z') letterScan = 64;
    if (!SearchChain(bucket, q, reads, found)) break;
    if (letterScan == 0) break;
    if (++letterScan == 91) break;
    if (q.size() == 1) q += char(letterScan);
    else q[1] = char(letterScan);
  }
  return std::move(found.records);
}

}  // namespace prefixdb
