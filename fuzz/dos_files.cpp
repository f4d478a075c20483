// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the buffered file layer. The input is a program of record
// and byte reads and writes, length queries, commits, close-and-reopen and
// injected full-disk failures at write-out; every read, every length and
// the file on disk must equal a plain byte string that took the same
// writes. A failed statement is retried, as the error report's Retry does,
// and must then succeed and lose nothing.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>

#include "fuzz/scratch.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/os/runerror.h"

namespace {

constexpr uint32_t kMaxBytes = 64 * 1024;

struct Input {
  const uint8_t* p;
  size_t left;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = v << 8;
      if (left > 0) {
        v |= *p++;
        --left;
      }
    }
    return v;
  }
};

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// Runs a statement; an injected failure is retried once the fault is gone.
template <class F>
void Statement(F&& f) {
  try {
    f();
  } catch (const platform::RuntimeError& e) {
    Require(e.number == 61);
    dos::ClearFaults();
    f();
  }
}

// Whether the file on disk holds exactly the model's bytes. One buffer for
// the whole run: a fresh one per check would cost a large allocation,
// zeroed, each time.
bool DiskEquals(const char* name, const std::string& model) {
  static std::string bytes;
  bytes.resize(model.size() + 1);
  int fd = ::open(name, O_RDONLY);
  if (fd < 0) return model.empty();
  size_t got = 0;
  for (;;) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
    if (n <= 0) break;
    got += size_t(n);
    if (got == bytes.size()) break;
  }
  ::close(fd);
  return got == model.size() && std::memcmp(bytes.data(), model.data(), got) == 0;
}

// Bytes seed, seed + 7, seed + 14, ... (mod 256). That series repeats
// every 256 bytes and each seed starts it at another place, so every
// pattern is a slice of one table made once: a byte loop per write, in
// instrumented code, was most of the time of a run.
std::string_view Pattern(size_t len, uint8_t seed) {
  static const std::string table = [] {
    std::string t(256 + 64 * 1024, '\0');
    for (size_t i = 0; i < t.size(); ++i) t[i] = char(uint8_t(i * 7));
    return t;
  }();
  // 7 * 183 = 1 (mod 256): the series of seed starts at 183 * seed.
  return std::string_view(table).substr(size_t(uint8_t(183 * seed)), len);
}

void ModelWrite(std::string& m, int64_t off, std::string_view b) {
  if (m.size() < size_t(off) + b.size()) m.resize(size_t(off) + b.size(), '\0');
  m.replace(size_t(off), b.size(), b);
}

// The work file, in the scratch folder (the current directory stays, so
// that corpus paths on the command line keep working).
const std::string& WorkFile() {
  static const std::string path = fuzzsupport::ScratchDir() + "/fuzz.dat";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint32_t b0 = in.Take(1);
  int recLen = b0 < 200 ? int(1 + b0 % 64) : int(1 + (b0 - 200) * 97);
  const char* name = WorkFile().c_str();
  // Files up to 64 KB: eight cache pages, so records and byte runs cross
  // page edges, while each check stays cheap.
  const uint32_t maxRecord = std::max(1, int(kMaxBytes) / recLen);
  ::unlink(name);
  dos::ClearFaults();
  static std::string model;  // keeps its capacity from run to run
  model.clear();
  dos::Open(name, dos::Mode::Random, 1, recLen);
  for (int steps = 0; in.left > 0 && steps < 600; ++steps) {
    uint32_t op = in.Take(1);
    switch (op % 8) {
      case 0: {
        int64_t r = 1 + in.Take(2) % maxRecord;
        std::string_view rec = Pattern(size_t(recLen), uint8_t(in.Take(1)));
        Statement([&] { dos::PutRecord(1, r, rec.data()); });
        ModelWrite(model, (r - 1) * recLen, rec);
        break;
      }
      case 1: {
        int64_t r = 1 + in.Take(2) % maxRecord;
        std::string got(size_t(recLen), '?');
        Statement([&] { dos::GetRecord(1, r, got.data()); });
        std::string want(size_t(recLen), ' ');
        size_t off = size_t((r - 1) * recLen);
        if (off < model.size())
          want.replace(0, std::min(size_t(recLen), model.size() - off), model, off, size_t(recLen));
        Require(got == want);
        break;
      }
      case 2: {
        int64_t off = in.Take(3) % kMaxBytes;
        std::string_view b = Pattern(1 + in.Take(2) % 9000, uint8_t(in.Take(1)));
        Statement([&] { dos::WriteAt(1, off, b.data(), b.size()); });
        ModelWrite(model, off, b);
        break;
      }
      case 3: {
        int64_t off = in.Take(3) % kMaxBytes;
        size_t len = 1 + in.Take(2) % 9000;
        std::string got(len, '?');
        bool past = false;
        for (bool again = true; again;) {
          again = false;
          try {
            dos::ReadAt(1, off, got.data(), len);
          } catch (const platform::RuntimeError& e) {
            if (e.number == 61) {  // a page pushed out met the full disk
              dos::ClearFaults();
              again = true;
              continue;
            }
            Require(e.number == 62);
            past = true;
          }
        }
        Require(past == (size_t(off) + len > model.size()));
        if (!past) Require(model.compare(size_t(off), len, got) == 0);
        break;
      }
      case 4: Require(dos::Length(1) == int64_t(model.size())); break;
      case 5:
        if (in.Take(1) % 4 == 0) {
          Statement([&] { dos::Close(1); });
          Require(DiskEquals(name, model));
          dos::Open(name, dos::Mode::Random, 1, recLen);
        }
        break;
      case 6:
        // A commit is a disk flush: now and then, to keep runs fast.
        if (in.Take(1) % 16 == 0) {
          Statement([&] { dos::Commit(1); });
          Require(DiskEquals(name, model));
        }
        break;
      case 7:
        dos::ClearFaults();
        dos::InjectFault(dos::Op::Flush, ENOSPC, int(in.Take(1) % 8));
        break;
    }
  }
  Statement([&] { dos::Close(1); });
  dos::ClearFaults();
  Require(DiskEquals(name, model));
  ::unlink(name);
  return 0;
}
