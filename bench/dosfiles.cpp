// SPDX-License-Identifier: GPL-3.0-or-later
// Record-at-a-time file access through the DOS layer against a plain
// program doing the same record at a time, in turn in the same run.
//
//   build/bin/bench_dosfiles [directory] [records]
//
// Writes 1,000,000 records of 46 bytes (the prefix record) one at a time,
// reads them back one at a time in file order and in a random order, and
// writes them again in a random order, each beside stdio (file order) or
// one pread(2) or pwrite(2) per record (random order); the last pair is
// random work on a file that fits the cache (the largest prefix list).
// Five rounds, each pair in turn with the order turning round; the ratio
// within a round as its median and range. A plain sequential write(2) of
// the whole file stands beside them as the floor.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace {

constexpr int kRec = 46;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void MakeRecord(int64_t n, char* out) {
  std::snprintf(out, kRec + 1, "%-5lld%-20s%-5s%2d%3d%5d%-6s", static_cast<long long>(n % 100000), "COUNTRY", "EU-14",
                int(n % 90), int(n % 360), int(n % 20000), "JO22MM");
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  int64_t records = argc > 2 ? std::atoll(argv[2]) : 1000000;
  std::string plain = dir + "/bench_dosfiles_plain.dat";
  std::string perRecord = dir + "/bench_dosfiles_unbuffered.dat";
  std::string cached = dir + "/bench_dosfiles_cached.dat";
  std::vector<char> all(static_cast<size_t>(records) * kRec);
  char rec[kRec + 1];
  for (int64_t r = 0; r < records; ++r) {
    MakeRecord(r + 1, rec);
    std::memcpy(&all[size_t(r) * kRec], rec, kRec);
  }
  std::vector<int64_t> order(static_cast<size_t>(records));
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937_64(46));
  std::vector<char> back(all.size());
  long rssBefore = MaxRssKb();
  uint64_t check = 0;

  // Each piece of work through the DOS layer beside what a plain program
  // does for the same records one at a time (stdio in file order, one
  // pread or pwrite per record in random order), both in one round, the
  // order turning round from round to round; the ratio within a round.
  struct Pair {
    const char* ours;
    const char* peer;
    std::function<void()> product, plainPeer;
    double count;  // records a run moves
    std::vector<double> a, b, ratio;
  };
  const int64_t small = std::min<int64_t>(records, 32767);
  std::vector<int64_t> smallOrder;
  for (int64_t r : order)
    if (r <= small) smallOrder.push_back(r);
  const double n = double(records), smallCount = double(30 * smallOrder.size());
  std::vector<Pair> pairs;
  pairs.push_back({"PutRecord, file order (incl. Close)", "fwrite(3) per record, file order",
                   [&] {
                     dos::Open(cached, dos::Mode::Random, 1, kRec);
                     for (int64_t r = 1; r <= records; ++r) dos::PutRecord(1, r, &all[size_t(r - 1) * kRec]);
                     dos::Close(1);
                   },
                   [&] {
                     FILE* f = std::fopen(perRecord.c_str(), "wb");
                     for (int64_t r = 0; r < records; ++r) std::fwrite(&all[size_t(r) * kRec], kRec, 1, f);
                     std::fclose(f);
                   },
                   n});
  pairs.push_back({"GetRecord, file order", "fread(3) per record, file order",
                   [&] {
                     dos::Open(cached, dos::Mode::Random, 1, kRec);
                     for (int64_t r = 1; r <= records; ++r) {
                       dos::GetRecord(1, r, rec);
                       check += uint8_t(rec[r % kRec]);
                     }
                     dos::Close(1);
                   },
                   [&] {
                     FILE* f = std::fopen(perRecord.c_str(), "rb");
                     for (int64_t r = 1; r <= records && std::fread(rec, kRec, 1, f) == 1; ++r)
                       check += uint8_t(rec[r % kRec]);
                     std::fclose(f);
                   },
                   n});
  pairs.push_back({"GetRecord, random order", "pread(2) per record, random order",
                   [&] {
                     dos::Open(cached, dos::Mode::Random, 1, kRec);
                     for (int64_t r : order) {
                       dos::GetRecord(1, r, rec);
                       check += uint8_t(rec[r % kRec]);
                     }
                     dos::Close(1);
                   },
                   [&] {
                     const int fd = ::open(perRecord.c_str(), O_RDONLY);
                     for (int64_t r : order)
                       if (::pread(fd, rec, kRec, (r - 1) * kRec) == kRec) check += uint8_t(rec[r % kRec]);
                     ::close(fd);
                   },
                   n});
  pairs.push_back({"PutRecord, random order (incl. Close)", "pwrite(2) per record, random order",
                   [&] {
                     dos::Open(cached, dos::Mode::Random, 1, kRec);
                     for (int64_t r : order) dos::PutRecord(1, r, &all[size_t(r - 1) * kRec]);
                     dos::Close(1);
                   },
                   [&] {
                     const int fd = ::open(perRecord.c_str(), O_WRONLY);
                     for (int64_t r : order)
                       if (::pwrite(fd, &all[size_t(r - 1) * kRec], kRec, (r - 1) * kRec) != kRec) std::abort();
                     ::close(fd);
                   },
                   n});
  // A prefix list of the largest size the editor handles fits the cache:
  // random access at memory speed.
  pairs.push_back({"Get+PutRecord, random, 32767-record file", "pread+pwrite(2) per record, the same",
                   [&] {
                     dos::Open(cached, dos::Mode::Random, 1, kRec);
                     for (int pass = 0; pass < 30; ++pass)
                       for (int64_t r : smallOrder) {
                         dos::GetRecord(1, r, rec);
                         dos::PutRecord(1, r, rec);
                       }
                     dos::Close(1);
                   },
                   [&] {
                     const int fd = ::open(perRecord.c_str(), O_RDWR);
                     for (int pass = 0; pass < 30; ++pass)
                       for (int64_t r : smallOrder)
                         if (::pread(fd, rec, kRec, (r - 1) * kRec) != kRec ||
                             ::pwrite(fd, rec, kRec, (r - 1) * kRec) != kRec)
                           std::abort();
                     ::close(fd);
                   },
                   smallCount});
  std::vector<double> plainWrite;
  const int rounds = 5;
  for (int round = 0; round < rounds; ++round) {
    // The floor: a plain sequential write(2) in 64 KiB pieces.
    auto t = std::chrono::steady_clock::now();
    int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t off = 0; off < all.size(); off += 65536) {
      const size_t piece = std::min<size_t>(65536, all.size() - off);
      if (::write(fd, &all[off], piece) != ssize_t(piece)) return 1;
    }
    ::close(fd);
    plainWrite.push_back(Seconds(t));
    for (Pair& p : pairs) {
      double a = 0, b = 0;
      for (int side = 0; side < 2; ++side) {
        const bool productNow = (side == 0) == (round % 2 == 0);
        t = std::chrono::steady_clock::now();
        (productNow ? p.product : p.plainPeer)();
        (productNow ? a : b) = Seconds(t);
      }
      p.a.push_back(a);
      p.b.push_back(b);
      p.ratio.push_back(a / b);
    }
  }
  // The file must be what was written.
  dos::Open(cached, dos::Mode::BinaryRead, 1);
  bool same = dos::Length(1) == int64_t(all.size());
  if (same) dos::ReadAt(1, 0, back.data(), back.size());
  dos::Close(1);
  same = same && back == all;

  long rssAfter = MaxRssKb();
  std::printf("records: %lld of %d bytes (%.1f MB), check %llu, file %s\n", static_cast<long long>(records), kRec,
              double(all.size()) / 1e6, static_cast<unsigned long long>(check), same ? "identical" : "DIFFERENT");
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double tPlain = median(plainWrite);
  std::printf("%d rounds, medians (range); ratio = ours / peer within a round\n", rounds);
  std::printf("%-44s %8.3f s  %7.1f ns/record (floor)\n", "plain sequential write(2), 64 KiB pieces", tPlain,
              tPlain * 1e9 / double(records));
  for (Pair& p : pairs) {
    std::printf("%-44s %8.1f ns/record  peer %-36s %8.1f ns/record  ratio %5.2f (%.2f - %.2f)x\n", p.ours,
                median(p.a) * 1e9 / p.count, p.peer, median(p.b) * 1e9 / p.count, median(p.ratio),
                *std::min_element(p.ratio.begin(), p.ratio.end()), *std::max_element(p.ratio.begin(), p.ratio.end()));
  }
  std::printf("peak memory growth during the dos runs: %ld KiB (cache: %zu pages of %zu bytes)\n",
              rssAfter - rssBefore, dos::kCachePages, dos::kCachePageSize);
  ::unlink(plain.c_str());
  ::unlink(perRecord.c_str());
  ::unlink(cached.c_str());
  return same ? 0 : 1;
}
