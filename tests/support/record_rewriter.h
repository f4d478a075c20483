// SPDX-License-Identifier: GPL-3.0-or-later
// A second program saving one record over and over, beside a reader under
// test: a child process that writes the record at an offset of a file as
// a, then b, then a again, each in one pwrite, until the object ends. Put
// the record across a page edge of the file (a 4 KiB and an 8 KiB one at
// 16384) and every read the reader makes races a write that reaches the
// two pages one after the other.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/crash.h"

namespace testsupport {

class RecordRewriter {
 public:
  // Returns once the child has written b at least once.
  RecordRewriter(const std::string& path, off_t offset, const std::string& a, const std::string& b) {
    if (a.size() != b.size()) throw std::invalid_argument("the two records differ in length");
    pid_ = StartChild([&] {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) throw std::runtime_error("cannot open " + path);
      for (unsigned i = 1;; ++i) {
        const std::string& r = (i & 1) ? b : a;
        if (::pwrite(fd, r.data(), r.size(), offset) != ssize_t(r.size())) throw std::runtime_error("write");
      }
    });
    if (pid_ < 0) throw std::runtime_error("cannot start the writer");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string seen(b.size(), '\0');
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fd >= 0 && std::chrono::steady_clock::now() < giveUp) {
      if (::pread(fd, seen.data(), seen.size(), offset) == ssize_t(seen.size()) && seen == b) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd >= 0) ::close(fd);
    if (seen != b) {
      Stop();
      throw std::runtime_error("the writer never wrote");
    }
  }
  ~RecordRewriter() { Stop(); }
  RecordRewriter(const RecordRewriter&) = delete;
  RecordRewriter& operator=(const RecordRewriter&) = delete;

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
};

// What a reader reported beside a RecordRewriter: how often each of the two
// values and how often anything else (one such kept as an example).
struct ReadTally {
  int reads = 0, a = 0, b = 0, mixed = 0;
  std::string example;
};

// Calls read at least `reads` times, and on until both a and b have turned
// up (30 s at most): on a busy machine the writer can sit out a whole
// round of reads.
inline ReadTally TallyReads(const std::function<std::string()>& read, const std::string& a, const std::string& b,
                            int reads) {
  ReadTally t;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (; t.reads < reads || ((t.a == 0 || t.b == 0) && std::chrono::steady_clock::now() < giveUp); ++t.reads) {
    const std::string got = read();
    if (got == a) {
      ++t.a;
    } else if (got == b) {
      ++t.b;
    } else {
      ++t.mixed;
      t.example = got;
    }
  }
  return t;
}

}  // namespace testsupport
