// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/list_pair.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/dos/whole_file.h"
#include "tools/country_file.h"
#include "tools/prefix_tool.h"
#include "tools/record_image.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr size_t kStampLength = 70;  // "pair list=<16> was=<16> base=<16>\n"
const std::string kNoHash(16, '-');

constexpr uint64_t kFnvSeed = 14695981039346656037ull, kFnvPrime = 1099511628211ull;  // FNV-1a

std::string Hex(uint64_t h) {
  static const char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) hex[size_t(i)] = digits[h & 15];
  return hex;
}

uint64_t Fnv(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) h = (h ^ c) * kFnvPrime;
  return h;
}

std::string HashOf(std::string_view bytes) { return Hex(Fnv(kFnvSeed, bytes)); }

// The hashes of two texts in one pass: each waits on its own multiply a
// byte, so the two take the time of one (a list and its state are tens of
// megabytes at a million prefixes).
void HashBoth(std::string_view a, std::string_view b, std::string& ha, std::string& hb) {
  uint64_t x = kFnvSeed, y = kFnvSeed;
  const size_t both = std::min(a.size(), b.size());
  for (size_t i = 0; i < both; ++i) {
    x = (x ^ static_cast<unsigned char>(a[i])) * kFnvPrime;
    y = (y ^ static_cast<unsigned char>(b[i])) * kFnvPrime;
  }
  ha = Hex(Fnv(x, a.substr(both)));
  hb = Hex(Fnv(y, b.substr(both)));
}

struct Stamp {
  std::string list, was, base;  // 16 hex digits, or kNoHash
};

std::string StampLine(const Stamp& s) { return "pair list=" + s.list + " was=" + s.was + " base=" + s.base + "\n"; }

// A state file's records (the first length bytes) and stamp, from its size
// and its last kStampLength bytes (tail); false when it is neither a
// stamped state nor one of whole records from before stamps.
bool SplitStamp(size_t size, std::string_view tail, size_t& length, Stamp& stamp, bool& stamped) {
  stamped = false;
  if (size % kRecord == 0) {
    length = size;
    return true;
  }
  if (size < kStampLength || (size - kStampLength) % kRecord != 0 || tail.size() != kStampLength) return false;
  const std::string line(tail);
  auto field = [&](size_t at, const char* name, std::string& value) {
    const std::string key = name;
    if (line.compare(at, key.size(), key) != 0) return false;
    value = line.substr(at + key.size(), 16);
    return value.find_first_not_of(value == kNoHash ? "-" : "0123456789abcdef") == std::string::npos;
  };
  if (line.compare(0, 5, "pair ") != 0 || line.back() != '\n' || !field(5, "list=", stamp.list) ||
      !field(26, " was=", stamp.was) || !field(47, " base=", stamp.base))
    return false;
  length = size - kStampLength;
  stamped = true;
  return true;
}

bool SplitState(const std::string& bytes, size_t& length, Stamp& stamp, bool& stamped) {
  const std::string_view all(bytes);
  return SplitStamp(bytes.size(), all.substr(all.size() - std::min(all.size(), kStampLength)), length, stamp,
                    stamped);
}

// The hash of the regular file at name, read in pieces and not held, with
// its length and its last kStampLength bytes; false when it cannot be read
// or is larger than any prefix file.
bool HashOfFile(const std::string& name, std::string& hash, size_t& size, std::string& tail) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buffer(size_t(1) << 18);
  uint64_t h = kFnvSeed;
  size = 0;
  tail.clear();
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || size + size_t(n) > kPrefixFileLimits.bytes) {
      ::close(fd);
      if (n != 0) return false;
      hash = Hex(h);
      return true;
    }
    const std::string_view piece(buffer.data(), size_t(n));
    h = Fnv(h, piece);
    size += size_t(n);
    tail.append(piece.substr(piece.size() - std::min(piece.size(), kStampLength)));
    if (tail.size() > kStampLength) tail.erase(0, tail.size() - kStampLength);
  }
}

std::string StateBackupOf(const std::string& prefixFile) { return ImportedStateOf(prefixFile) + ".bak"; }

}  // namespace

std::string ImportedStateOf(const std::string& prefixFile) { return prefixFile + ".imported"; }

PairStatus ReadPairState(const std::string& prefixFile, const std::string& listBytes, PairState& pair,
                         std::ostream& out, std::ostream& err) {
  const std::string state = ImportedStateOf(prefixFile), backup = StateBackupOf(prefixFile);
  std::string bytes;
  size_t length = 0;
  Stamp stamp;
  bool stamped = false;
  std::ostringstream quiet;
  if (!IsFile(state) || !ReadInput(state, kPrefixFileLimits, bytes, quiet) ||
      !SplitState(bytes, length, stamp, stamped)) {
    pair.listHash = HashOf(listBytes);
    return IsFile(state) ? PairStatus::Damaged : PairStatus::Missing;
  }
  // The state's own hash is the next stamp's base, unless the list turns
  // out to be one a replacement cut short left behind.
  std::string now, stateHash;
  HashBoth(listBytes, bytes, now, stateHash);
  pair.listHash = now;
  if (!stamped || now == stamp.list || now != stamp.was) {
    pair.have = pair.current = true;
    pair.fileHash = stateHash;
    pair.file = std::move(bytes);
    pair.recordsLength = length;
    return PairStatus::Found;
  }
  // The list is still the one the last import or update replaced.
  out << Visible(prefixFile) << " is as it was before an import or update that was cut short; " << Visible(state)
      << " is that run's, not this list's\n";
  if (stamp.base == kNoHash) {
    out << "the list had no imported state before it: every record that differs from the country file counts "
        << "as your edit\n";
    return PairStatus::Missing;
  }
  bytes.clear();
  Stamp oldStamp;
  std::string hash;
  if (!IsFile(backup) || !ReadInput(backup, kPrefixFileLimits, bytes, quiet) ||
      (hash = HashOf(bytes)) != stamp.base || !SplitState(bytes, length, oldStamp, stamped)) {
    Error(err) << "the imported state of that list, " << Visible(backup)
               << ", is missing or not the one replaced; nothing is changed (import --force starts afresh)\n";
    return PairStatus::Refused;
  }
  out << "the list's own imported state is taken from " << Visible(backup) << "\n";
  pair.have = true;
  pair.file = std::move(bytes);
  pair.recordsLength = length;
  pair.fileHash = hash;
  return PairStatus::Found;
}

bool ReadPairHashes(const std::string& prefixFile, PairState& pair) {
  const std::string state = ImportedStateOf(prefixFile);
  std::string now, tail;
  size_t size = 0;
  if (!HashOfFile(prefixFile, now, size, tail)) return false;
  if (!IsFile(state)) {
    pair.listHash = now;
    return true;
  }
  std::string stateHash;
  size_t length = 0;
  Stamp stamp;
  bool stamped = false;
  if (!HashOfFile(state, stateHash, size, tail)) return false;
  pair.listHash = now;
  if (!SplitStamp(size, tail, length, stamp, stamped)) return true;    // damaged: no pair
  if (stamped && now != stamp.list && now == stamp.was) return false;  // cut short: the backup decides
  pair.have = pair.current = true;
  pair.held = false;
  pair.fileHash = stateHash;
  pair.recordsLength = length;
  return true;
}

bool PairTargetsAllowed(const std::string& prefixFile, std::ostream& err) {
  for (const std::string& name :
       {prefixFile, prefixFile + ".bak", ImportedStateOf(prefixFile), StateBackupOf(prefixFile)}) {
    if (std::string kind = dos::NonFileKind(name); !kind.empty()) {
      Error(err) << Visible(name) << " is " << kind << ", not a file; " << Visible(prefixFile)
                 << " and its imported state are left as they are\n";
      return false;
    }
  }
  return true;
}

bool ReplacePair(const std::string& prefixFile, std::string& list, std::string& records, const PairState& pair,
                 std::ostream& err) {
  if (!PairTargetsAllowed(prefixFile, err)) return false;
  const bool hadList = IsFile(prefixFile);
  std::string oldHash = hadList ? pair.listHash : kNoHash;
  if (oldHash.empty()) {
    std::string old;
    if (!ReadInput(prefixFile, kPrefixFileLimits, old, err)) return false;
    oldHash = HashOf(old);
  }
  const Stamp stamp{HashOf(list), oldHash,
                    !pair.have               ? kNoHash
                    : !pair.fileHash.empty() ? pair.fileHash
                                             : HashOf(pair.file)};
  const std::string state = ImportedStateOf(prefixFile);
  // What the state file holds now, put back should the list not be
  // replaced: known already where the pair came from it.
  std::string oldState;
  const bool hadState = IsFile(state), stateKnown = pair.have && pair.current;
  if (hadState && !stateKnown && !ReadInput(state, kPrefixFileLimits, oldState, err)) return false;
  std::string failed;
  // The old list and its state are kept under their .bak names as second
  // names of the same files where the disk allows: only the new ones are
  // written.
  if (hadList) failed = dos::KeepAs(prefixFile, prefixFile + ".bak");
  if (failed.empty() && pair.have)
    failed = pair.current ? dos::KeepAs(state, StateBackupOf(prefixFile))
                          : dos::ReplaceWholeFile(StateBackupOf(prefixFile), pair.file);
  if (failed.empty()) {
    const size_t length = records.size();
    records += StampLine(stamp);
    failed = dos::ReplaceWholeFile(state, records);
    records.resize(length);
  }
  if (failed.empty()) {
    failed = dos::ReplaceWholeFile(prefixFile, list);
    // A list that could not be replaced keeps the state it had.
    if (!failed.empty() && hadState) {
      if (!stateKnown) dos::ReplaceWholeFile(state, oldState);
      else if (pair.held) dos::ReplaceWholeFile(state, pair.file);
      else dos::KeepAs(StateBackupOf(prefixFile), state);  // the old state, kept just above
    }
    if (!failed.empty() && !hadState) ::unlink(state.c_str());
  }
  if (failed.empty()) return true;
  Error(err) << Visible(failed) << "\n";
  return false;
}

}  // namespace tools
