// Record-at-a-time file access through the DOS layer against plain
// sequential write(2) of a file of the same size, in the same run.
//
//   build/bin/bench_dosfiles [directory] [records]
//
// Writes 1,000,000 records of 46 bytes (the prefix record) one at a time,
// reads them back one at a time in file order and in a random order, and
// prints each time with its ratio to the plain write; also one write(2)
// per record, which is what access without a cache would cost. The last
// line is random work on a file that fits the cache (the largest prefix
// list), scaled to the same number of records.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

constexpr int kRec = 46;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void MakeRecord(int64_t n, char* out) {
  std::snprintf(out, kRec + 1, "%-5lld%-20s%-5s%2d%3d%5d%-6s", static_cast<long long>(n % 100000),
                "COUNTRY", "EU-14", int(n % 90), int(n % 360), int(n % 20000), "JO22MM");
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

  // Plain sequential write(2) in 64 KiB pieces.
  auto t = std::chrono::steady_clock::now();
  int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (size_t off = 0; off < all.size(); off += 65536) {
    size_t n = std::min<size_t>(65536, all.size() - off);
    if (::write(fd, &all[off], n) != ssize_t(n)) return 1;
  }
  ::close(fd);
  double tPlain = Seconds(t);

  // One write(2) per record: access without a cache.
  t = std::chrono::steady_clock::now();
  fd = ::open(perRecord.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int64_t r = 0; r < records; ++r)
    if (::write(fd, &all[size_t(r) * kRec], kRec) != kRec) return 1;
  ::close(fd);
  double tUnbuffered = Seconds(t);

  t = std::chrono::steady_clock::now();
  dos::Open(cached, dos::Mode::Random, 1, kRec);
  for (int64_t r = 1; r <= records; ++r) dos::PutRecord(1, r, &all[size_t(r - 1) * kRec]);
  dos::Close(1);
  double tPut = Seconds(t);

  uint64_t check = 0;
  t = std::chrono::steady_clock::now();
  dos::Open(cached, dos::Mode::Random, 1, kRec);
  for (int64_t r = 1; r <= records; ++r) {
    dos::GetRecord(1, r, rec);
    check += uint8_t(rec[r % kRec]);
  }
  dos::Close(1);
  double tGetSeq = Seconds(t);

  t = std::chrono::steady_clock::now();
  dos::Open(cached, dos::Mode::Random, 1, kRec);
  for (int64_t r : order) {
    dos::GetRecord(1, r, rec);
    check += uint8_t(rec[r % kRec]);
  }
  dos::Close(1);
  double tGetRandom = Seconds(t);

  t = std::chrono::steady_clock::now();
  dos::Open(cached, dos::Mode::Random, 1, kRec);
  for (int64_t r : order) dos::PutRecord(1, r, &all[size_t(r - 1) * kRec]);
  dos::Close(1);
  double tPutRandom = Seconds(t);

  // Random pread(2) per record: random access without a cache.
  t = std::chrono::steady_clock::now();
  fd = ::open(cached.c_str(), O_RDONLY);
  for (int64_t r : order) {
    if (::pread(fd, rec, kRec, (r - 1) * kRec) != kRec) return 1;
    check += uint8_t(rec[r % kRec]);
  }
  ::close(fd);
  double tPreadRandom = Seconds(t);

  // A prefix list of the largest size the editor handles fits the cache:
  // random access at memory speed.
  const int64_t small = std::min<int64_t>(records, 32767);
  std::vector<int64_t> smallOrder;
  for (int64_t r : order)
    if (r <= small) smallOrder.push_back(r);
  t = std::chrono::steady_clock::now();
  dos::Open(cached, dos::Mode::Random, 1, kRec);
  for (int pass = 0; pass < 30; ++pass) {
    for (int64_t r : smallOrder) {
      dos::GetRecord(1, r, rec);
      dos::PutRecord(1, r, rec);
    }
  }
  dos::Close(1);
  double tSmall = Seconds(t) * double(records) / double(30 * smallOrder.size());

  // The file must be what was written.
  dos::Open(cached, dos::Mode::BinaryRead, 1);
  bool same = dos::Length(1) == int64_t(all.size());
  if (same) dos::ReadAt(1, 0, back.data(), back.size());
  dos::Close(1);
  same = same && back == all;

  long rssAfter = MaxRssKb();
  std::printf("records: %lld of %d bytes (%.1f MB), check %llu, file %s\n",
              static_cast<long long>(records), kRec, double(all.size()) / 1e6,
              static_cast<unsigned long long>(check), same ? "identical" : "DIFFERENT");
  auto line = [&](const char* what, double s) {
    std::printf("%-44s %8.3f s  %7.2f x plain  %7.1f ns/record\n", what, s, s / tPlain,
                s * 1e9 / double(records));
  };
  line("plain sequential write(2), 64 KiB pieces", tPlain);
  line("write(2) per record (no cache)", tUnbuffered);
  line("PutRecord, file order (incl. Close)", tPut);
  line("GetRecord, file order", tGetSeq);
  line("GetRecord, random order", tGetRandom);
  line("PutRecord, random order (incl. Close)", tPutRandom);
  line("pread(2) per record, random order (no cache)", tPreadRandom);
  line("Get+PutRecord, random, 32767-record file", tSmall);
  std::printf("peak memory growth during the dos runs: %ld KiB (cache: %zu pages of %zu bytes)\n",
              rssAfter - rssBefore, dos::kCachePages, dos::kCachePageSize);
  ::unlink(plain.c_str());
  ::unlink(perRecord.c_str());
  ::unlink(cached.c_str());
  return same ? 0 : 1;
}
