// SPDX-License-Identifier: GPL-3.0-or-later
// The peers of the batch and search-file benchmarks: what a plain program
// written for the same job would do, on the same bytes, writing the same
// files (the benchmarks compare them byte for byte), with plain read(2)
// and write(2) and the work in memory.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace peers {

// A whole file as bytes (empty when it cannot be read).
inline std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr size_t kRec = 46, kNode = 14;
constexpr uint32_t kBuckets = 677;
// Records a read or write moves at a time (just under 64 KiB).
constexpr size_t kChunkRecords = 1424;

inline bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t w = ::write(fd, bytes, length);
    if (w <= 0) return false;
    bytes += w;
    length -= size_t(w);
  }
  return true;
}

// Reads up to length bytes; how many came (short only at the end).
inline size_t ReadSome(int fd, char* bytes, size_t length) {
  size_t got = 0;
  while (got < length) {
    const ssize_t r = ::read(fd, bytes + got, length - got);
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

inline std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return bytes;
  bytes.resize(size_t(st.st_size));
  bytes.resize(ReadSome(fd, bytes.data(), bytes.size()));
  ::close(fd);
  return bytes;
}

// A file written whole beside its name, put on disk (fsync) and in its
// place by rename, and the folder put on disk; false on any failure. The
// product puts a new prefix file and a rebuilt search file on disk before
// they replace the old ones (a power cut leaves the old file or the new
// one), so a peer doing the same work does both so.
inline bool ReplaceFile(const std::string& path, const char* bytes, size_t length) {
  const std::string scratch = path + ".new";
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes, length) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(scratch.c_str(), path.c_str()) == 0;
  if (ok) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return ok;
}

inline uint32_t Bucket(const char* prefix) {
  const unsigned c1 = uint8_t(prefix[0]), c2 = uint8_t(prefix[1]);
  return c1 >= 'A' && c1 <= 'Z' && c2 >= 'A' && c2 <= 'Z' ? 26 * (c1 - 'A') + (c2 - 'A') + 1 : kBuckets;
}

// The search file of records whose prefixes (5 bytes each, in record
// order) are given, built in memory: the 677 bucket heads, then one node
// per record; each record's entry lands on the end node of its bucket so
// far, and its own node becomes the new end.
inline std::vector<char> SearchFile(const std::vector<char>& prefixes) {
  const size_t count = prefixes.size() / 5;
  std::vector<char> nodes((kBuckets + count) * kNode);
  auto empty = [&](size_t node) {
    char* at = nodes.data() + (node - 1) * kNode;
    at[0] = 'N';
    std::memset(at + 1, ' ', 5);
    std::memset(at + 6, 0, 8);
  };
  auto put = [](char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = char((v >> (8 * i)) & 0xFF);
  };
  std::vector<uint32_t> end(kBuckets + 1);
  for (uint32_t b = 1; b <= kBuckets; ++b) {
    empty(b);
    end[b] = b;
  }
  for (size_t r = 1; r <= count; ++r) {
    const char* prefix = prefixes.data() + (r - 1) * 5;
    const uint32_t b = Bucket(prefix), node = uint32_t(kBuckets + r);
    char* at = nodes.data() + (end[b] - 1) * kNode;
    at[0] = 'J';
    std::memcpy(at + 1, prefix, 5);
    put(at + 6, node);
    put(at + 10, uint32_t(r));
    empty(node);
    end[b] = node;
  }
  return nodes;
}

// The prefixes of a prefix file, read in chunks.
inline std::vector<char> PrefixesOf(const std::string& path) {
  std::vector<char> prefixes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return prefixes;
  std::vector<char> chunk(kChunkRecords * kRec);
  for (;;) {
    const size_t got = ReadSome(fd, chunk.data(), chunk.size()) / kRec;
    for (size_t i = 0; i < got; ++i) prefixes.insert(prefixes.end(), &chunk[i * kRec], &chunk[i * kRec] + 5);
    if (got < kChunkRecords) break;
  }
  ::close(fd);
  return prefixes;
}

// The search file beside a prefix file, as `mrdn-prefix index` makes it.
inline bool Index(const std::string& prefixFile, const std::string& searchFile) {
  const std::vector<char> nodes = SearchFile(PrefixesOf(prefixFile));
  return ReplaceFile(searchFile, nodes.data(), nodes.size());
}

// Deletion: the records not marked (mark[n], n from 1) streamed into a new
// prefix file that replaces the old one on disk, their prefixes kept for
// the new search file.
inline bool Delete(const std::string& prefixFile, const std::string& searchFile, const std::vector<uint8_t>& mark) {
  const int in = ::open(prefixFile.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string scratch = prefixFile + ".new";
  const int out = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) return false;
  std::vector<char> chunk(kChunkRecords * kRec), kept(kChunkRecords * kRec), prefixes;
  size_t n = 0;
  bool ok = true;
  for (;;) {
    const size_t got = ReadSome(in, chunk.data(), chunk.size()) / kRec;
    size_t k = 0;
    for (size_t i = 0; i < got; ++i) {
      ++n;
      if (n < mark.size() && mark[n]) continue;
      const char* rec = chunk.data() + i * kRec;
      std::memcpy(kept.data() + k * kRec, rec, kRec);
      prefixes.insert(prefixes.end(), rec, rec + 5);
      ++k;
    }
    ok = ok && WriteAll(out, kept.data(), k * kRec);
    if (got < kChunkRecords) break;
  }
  ::close(in);
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(scratch.c_str(), prefixFile.c_str()) == 0;
  if (!ok) return false;
  if (const int dfd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  const std::vector<char> nodes = SearchFile(prefixes);
  return ReplaceFile(searchFile, nodes.data(), nodes.size());
}

// A number as the pass writes it: a blank or '-' in the sign place, right
// in a field of width, cut to its last width characters.
inline void Field(int value, size_t width, char* field) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, value < 0 ? "%d" : " %d", value);
  const size_t len = size_t(n), take = len < width ? len : width;
  std::memset(field, ' ', width - take);
  std::memcpy(field + (width - take), text + (len - take), take);
}

}  // namespace peers
