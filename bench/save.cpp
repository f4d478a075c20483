// SPDX-License-Identifier: GPL-3.0-or-later
// What a saved record costs now that it is on disk before the next key:
// the record editor's overwrite (one record written, then Commit: fsync)
// against the same overwrite only handed to the system (what a key wait
// did before), and an Add (record appended and committed, then its search
// entry committed) against the same without the two fsyncs; the two of each
// pair in turn, in the same run, on one list of 7,738 records. Then the
// list's lock taken and let go at the start and end of a menu choice,
// against the bare open and close of the list that every choice makes.
//
//   build/bin/bench_save [directory] [saves]
//
// The directory must be on the disk the station folder lies on (the
// default, the current directory; fsync on a memory file system costs
// nothing). Prints the median and the 90th percentile per save in ms and
// the ratio of the medians.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/os/file_lock.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRec = 46, kNode = 14, kRecords = 7738;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

struct Figures {
  std::vector<double> ms;
  double Median() { return At(0.5); }
  double At(double q) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
  }
};

void Print(const char* what, Figures& f, Figures& peer, const char* peerName) {
  std::printf("%-44s median %8.3f ms  p90 %8.3f ms   %-28s median %8.3f ms   ratio %6.1f\n", what, f.Median(),
              f.At(0.9), peerName, peer.Median(), peer.Median() > 0 ? f.Median() / peer.Median() : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const int saves = argc > 2 ? std::atoi(argv[2]) : 200;
  if (::chdir(dir.c_str()) != 0) {
    std::perror(dir.c_str());
    return 1;
  }
  {
    std::string list(size_t(kRecords) * kRec, ' ');
    for (int r = 0; r < kRecords; ++r) std::snprintf(&list[size_t(r) * kRec], 6, "Q%04d", r % 10000);
    int fd = ::open("bench_save.prf", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, list.data(), list.size()) != ssize_t(list.size())) return 1;
    ::fsync(fd);
    ::close(fd);
    fd = ::open("bench_save.pri", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string nodes(677 * kNode, '\0');
    if (fd < 0 || ::write(fd, nodes.data(), nodes.size()) != ssize_t(nodes.size())) return 1;
    ::fsync(fd);
    ::close(fd);
  }
  char record[kRec], node[kNode] = {};
  std::fill(record, record + kRec, 'S');
  Figures overwrite, overwriteHanded, add, addHanded, lock, open;
  dos::Open("bench_save.prf", dos::Mode::Random, 1, kRec);
  dos::Open("bench_save.pri", dos::Mode::Random, 5, kNode);
  int64_t appended = kRecords, nodes = 677;
  for (int i = 0; i < saves; ++i) {
    // Records spread over the list, the one across a 4 KiB edge among them.
    const int64_t r = 1 + (int64_t(i) * 2654435761u) % kRecords;
    for (bool durable : {true, false}) {
      auto t = Clock::now();
      dos::PutRecord(1, r, record);
      if (durable) dos::Commit(1);
      else dos::HandOverWrites();
      (durable ? overwrite : overwriteHanded).ms.push_back(Ms(t));

      t = Clock::now();
      dos::PutRecord(1, ++appended, record);
      if (durable) dos::Commit(1);
      dos::PutRecord(5, ++nodes, node);
      if (durable) dos::Commit(5);
      else dos::HandOverWrites();
      (durable ? add : addHanded).ms.push_back(Ms(t));
    }
  }
  dos::CloseAll();
  for (int i = 0; i < saves; ++i) {
    auto t = Clock::now();
    platform::TakeLock("bench_save.prf.lock", "bench");
    platform::DropLock("bench_save.prf.lock");
    lock.ms.push_back(Ms(t));
    t = Clock::now();
    dos::Open("bench_save.prf", dos::Mode::Random, 1, kRec);
    dos::Close(1);
    open.ms.push_back(Ms(t));
  }
  std::printf("%d saves of each kind in %s, list of %d records\n", saves, dir.c_str(), kRecords);
  Print("F2 / Save Y: record + fsync", overwrite, overwriteHanded, "handed over, no fsync");
  Print("Add: record + fsync, search entry + fsync", add, addHanded, "handed over, no fsync");
  Print("list lock taken and let go (one choice)", lock, open, "open and close of the list");
  ::unlink("bench_save.prf");
  ::unlink("bench_save.pri");
  return 0;
}
