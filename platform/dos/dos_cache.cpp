// SPDX-License-Identifier: GPL-3.0-or-later
// The page cache of the open files: pages read as the work needs them,
// changed spans written back as contiguous runs.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/dos/internal/dos_devices.h"
#include "platform/dos/internal/dos_faults.h"
#include "platform/dos/internal/dos_internal.h"
#include "platform/os/process.h"
#include "platform/os/runerror.h"
#include "platform/os/steady_clock.h"

namespace dos::internal {
namespace {

// Pages are read from the disk in sectors of kSector bytes, as far as the
// work needs them: reading a record here and there costs a sector, not a
// page, writing one costs no read at all, and work in file order reads
// whole pages.
constexpr size_t kSector = 512;
constexpr size_t kSectors = kCachePageSize / kSector;
static_assert(kSectors <= 32 && kCachePageSize % kSector == 0);
constexpr uint32_t kAllSectors = kSectors == 32 ? 0xFFFFFFFFu : (1u << kSectors) - 1;

// Sectors touched by bytes lo..hi of a page (hi exclusive, lo < hi).
uint32_t SectorsOf(size_t lo, size_t hi) {
  size_t a = lo / kSector, b = (hi - 1) / kSector;
  return (b - a + 1 == 32 ? 0xFFFFFFFFu : ((1u << (b - a + 1)) - 1)) << a;
}
// Sectors that bytes lo..hi cover completely.
uint32_t SectorsWithin(size_t lo, size_t hi) {
  size_t a = (lo + kSector - 1) / kSector, b = hi / kSector;
  if (b <= a) return 0;
  return (b - a == 32 ? 0xFFFFFFFFu : ((1u << (b - a)) - 1)) << a;
}

}  // namespace

// The cached page `number` of f, or nullptr.
Page* CachedPage(OpenFile& f, int64_t number) {
  const size_t* slot = f.slotOf.Find(number);
  return slot ? &f.pages[*slot] : nullptr;
}

// Two pages whose changed spans meet at their common edge: a record may
// lie across that edge, so they go to the disk together.
bool Joined(const Page& lower, const Page& upper) {
  return lower.dirty() && upper.dirty() && lower.dirtyHi == kCachePageSize && upper.dirtyLo == 0;
}

// The file under this number is still the one its name leads to (stat
// only: safe in a signal handler).
bool StillNamed(const OpenFile& f) {
  struct stat st;
  return ::stat(f.path.c_str(), &st) == 0 && st.st_dev == f.device && st.st_ino == f.inode;
}

// Writes back the changed spans of page p and of every changed page that
// joins it, as one contiguous write: a record across two pages is never
// written by two system calls. Whatever fully reached the disk is clean
// afterwards; on failure the rest stays changed, so that a retry (or the
// next flush) writes it again. In a signal handler (inSignal) no fault is
// checked, nothing is allocated and nothing is raised.
bool WriteRun(OpenFile& f, Page& p, bool inSignal) {
  if (!p.dirty()) return true;
  if (!inSignal) faults::Check(Op::Flush, f.path);
  if (!StillNamed(f)) {
    if (inSignal) return false;
    platform::RaiseError(53);
  }
  int64_t first = p.number, last = p.number;
  for (Page* q = &p; first > 0;) {
    Page* prev = CachedPage(f, first - 1);
    if (!prev || !Joined(*prev, *q)) break;
    q = prev;
    --first;
  }
  for (Page* q = &p;;) {
    Page* next = CachedPage(f, last + 1);
    if (!next || !Joined(*q, *next)) break;
    q = next;
    ++last;
  }
  constexpr int64_t kMaxRun = int64_t(kCachePages);
  static_assert(kCachePages <= IOV_MAX);
  iovec iov[kMaxRun];
  Page* run[kMaxRun];
  int count = 0;
  for (int64_t number = first; number <= last; ++number) {
    Page* q = CachedPage(f, number);
    run[count] = q;
    iov[count].iov_base = q->bytes.get() + q->dirtyLo;
    iov[count].iov_len = q->dirtyHi - q->dirtyLo;
    ++count;
  }
  int64_t offset = first * int64_t(kCachePageSize) + int64_t(run[0]->dirtyLo);
  int done = 0;  // pages wholly on disk
  int err = 0;
  iovec* at = iov;
  while (done < count) {
    ssize_t w = ::pwritev(f.fd, at, count - done, offset);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : ENOSPC;
      break;
    }
    offset += w;
    size_t left = size_t(w);
    while (left > 0 && left >= at->iov_len) {
      left -= at->iov_len;
      Page& q = *run[done];
      int64_t start = q.number * int64_t(kCachePageSize);
      f.diskLength = std::max(f.diskLength, start + int64_t(q.dirtyHi));
      // Sectors the span filled are now the disk's bytes; the bytes of the
      // span in a sector never read are read again when needed.
      q.valid |= SectorsWithin(q.dirtyLo, q.dirtyHi);
      q.dirtyLo = q.dirtyHi = 0;
      ++at;
      ++done;
    }
    if (left > 0) {
      // Part of a page went out: the rest of it follows in the next write.
      at->iov_base = static_cast<char*>(at->iov_base) + left;
      at->iov_len -= left;
    }
  }
  if (done < count) {
    // The page cut short keeps its whole span changed: writing it again
    // puts out the same bytes.
    Page& q = *run[done];
    at->iov_base = q.bytes.get() + q.dirtyLo;
    if (inSignal) return false;
    RaiseErrno(err);
  }
  return true;
}

// Sequential output goes out in one write for many statements.
void WriteOut(OpenFile& f) {
  if (f.out.empty()) return;
  faults::Check(Op::Flush, f.path);
  // A FIFO whose reader went away is an I/O error, not the end of the program.
  std::optional<platform::SigpipeHeld> held;
  if (f.timed) held.emplace();
  const auto deadline = platform::SteadyClock::now() + devices::TimeOut();
  if (!StillNamed(f)) platform::RaiseError(53);
  size_t done = 0;
  while (done < f.out.size()) {
    ssize_t w = ::write(f.fd, f.out.data() + done, f.out.size() - done);
    if (w < 0 && errno == EINTR) continue;
    int err = w < 0 ? errno : ENOSPC;
    if (w < 0 && f.timed && errno == EAGAIN) {
      // A device that takes nothing within the time-out is off line.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - platform::SteadyClock::now());
      if (left.count() > 0) {
        pollfd p{f.fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<long>(left.count(), 1000)));
        continue;
      }
      err = ETIMEDOUT;
    }
    if (w <= 0) {
      // What reached the disk is not sent twice.
      f.out.erase(0, done);
      f.diskLength += int64_t(done);
      RaiseErrno(err);
    }
    done += size_t(w);
  }
  f.diskLength += int64_t(done);
  f.out.clear();
}

// Everything the program wrote is handed to the system, pages in file order.
void Flush(OpenFile& f) {
  if (Sequential(f)) {
    WriteOut(f);
    return;
  }
  std::vector<Page*> dirty;
  for (Page& p : f.pages)
    if (p.dirty()) dirty.push_back(&p);
  std::sort(dirty.begin(), dirty.end(), [](Page* a, Page* b) { return a->number < b->number; });
  for (Page* p : dirty) WriteRun(f, *p);  // a page written with its neighbour is clean by now
}

// A cache slot for page `number` (its sectors not read yet when it is
// new). A full cache gives up a page not used for the longest while, as a
// clock sweep finds it, never the page in slot `keep`.
size_t Fetch(OpenFile& f, int64_t number, size_t keep = SIZE_MAX) {
  if (f.lastSlot < f.pages.size() && f.pages[f.lastSlot].number == number) {
    f.pages[f.lastSlot].referenced = true;
    return f.lastSlot;
  }
  if (const size_t* found = f.slotOf.Find(number)) {
    f.lastSlot = *found;
    f.pages[*found].referenced = true;
    return *found;
  }
  size_t slot;
  if (f.pages.size() < kCachePages) {
    f.pages.emplace_back();
    try {
      f.pages.back().bytes.reset(new char[kCachePageSize]);
    } catch (const std::bad_alloc&) {
      f.pages.pop_back();
      platform::RaiseError(7);
    }
    slot = f.pages.size() - 1;
  } else {
    for (;;) {
      size_t i = f.hand;
      f.hand = (f.hand + 1) % f.pages.size();
      if (i == keep) continue;
      if (f.pages[i].referenced) {
        f.pages[i].referenced = false;
        continue;
      }
      slot = i;
      break;
    }
    Page& victim = f.pages[slot];
    WriteRun(f, victim);  // on failure the victim stays, changes and all
    if (victim.number >= 0) f.slotOf.Erase(victim.number);
    victim.number = -1;
  }
  Page& p = f.pages[slot];
  p.number = number;
  p.referenced = true;
  p.valid = 0;
  p.dirtyLo = p.dirtyHi = 0;
  f.slotOf.Set(number, slot);
  f.lastSlot = slot;
  return slot;
}

// Makes the sectors of `want` hold the file's bytes. Changed bytes (the
// page's changed span) stay as they are, whether their sector was read
// before or not: a write never waits for a read. Past the end of what the
// disk holds a sector reads as zeros.
void Load(OpenFile& f, Page& p, uint32_t want) {
  uint32_t missing = want & ~p.valid;
  if (missing == 0) return;
  int64_t start = p.number * int64_t(kCachePageSize);
  size_t s0 = size_t(__builtin_ctz(missing)), s1 = 31 - size_t(__builtin_clz(missing));
  size_t lo = s0 * kSector, hi = (s1 + 1) * kSector;
  static char scratch[kCachePageSize];
  size_t onDisk = size_t(std::clamp<int64_t>(f.diskLength - (start + int64_t(lo)), 0, int64_t(hi - lo)));
  size_t got = 0;
  while (got < onDisk) {
    ssize_t r = ::pread(f.fd, scratch + got, onDisk - got, start + int64_t(lo + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno);
    }
    if (r == 0) break;
    got += size_t(r);
  }
  std::memset(scratch + got, 0, (hi - lo) - got);
  for (size_t sec = s0; sec <= s1; ++sec) {
    if (!(missing & (1u << sec))) continue;
    size_t a = sec * kSector, b = a + kSector;
    // Around the changed span: [a, b) minus [dirtyLo, dirtyHi).
    size_t cutLo = p.dirty() ? std::clamp(p.dirtyLo, a, b) : b;
    size_t cutHi = p.dirty() ? std::clamp(p.dirtyHi, a, b) : b;
    std::memcpy(p.bytes.get() + a, scratch + (a - lo), cutLo - a);
    std::memcpy(p.bytes.get() + cutHi, scratch + (cutHi - lo), b - cutHi);
    p.valid |= 1u << sec;
  }
}

// The slot of page `number` ready for bytes lo..hi. A read needs them
// from the disk (in file order the whole page, in one read). A write needs
// nothing read unless it would leave a gap between the page's changed span
// and itself: that gap is read first, so that writing the span back puts
// out no byte that was never read.
size_t Prepare(OpenFile& f, int64_t number, size_t lo, size_t hi, bool write, bool inOrder, size_t keep = SIZE_MAX) {
  size_t slot = Fetch(f, number, keep);
  Page& p = f.pages[slot];
  uint32_t want = 0;
  if (!write) want = inOrder ? kAllSectors : SectorsOf(lo, hi);
  else if (p.dirty() && lo > p.dirtyHi) want = SectorsOf(p.dirtyHi, lo);
  else if (p.dirty() && hi < p.dirtyLo) want = SectorsOf(hi, p.dirtyLo);
  Load(f, p, want);
  return slot;
}

// A read of at most a sector out of file order, from pages not cached,
// goes straight to the caller: the bytes are the disk's (a page pushed out
// was written first), zeros past its end. Taking a page for it would cost
// a fresh page of memory and its bookkeeping for a record that a sparse
// walk through a large file reads once. A second such read in the same
// page shows the work is not sparse there: it takes the page. False when
// the read goes through the cache.
bool ReadUncached(OpenFile& f, int64_t offset, char* buf, size_t len) {
  if (len > kSector) return false;
  const int64_t first = offset / int64_t(kCachePageSize);
  const int64_t last = (offset + int64_t(len) - 1) / int64_t(kCachePageSize);
  if (first == f.uncachedPage || last == f.uncachedPage) return false;
  for (int64_t number = first; number <= last; ++number)
    if (f.slotOf.Find(number) != nullptr) return false;
  f.uncachedPage = last;
  size_t onDisk = size_t(std::clamp<int64_t>(f.diskLength - offset, 0, int64_t(len)));
  size_t got = 0;
  while (got < onDisk) {
    ssize_t r = ::pread(f.fd, buf + got, onDisk - got, offset + int64_t(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno);
    }
    if (r == 0) break;
    got += size_t(r);
  }
  std::memset(buf + got, 0, len - got);
  return true;
}

// Copies bytes offset..offset+len (all inside the file) out of the cache.
void CopyOut(OpenFile& f, int64_t offset, char* buf, size_t len) {
  if (f.mode == Mode::Snapshot) {
    std::memcpy(buf, f.snapshot.data() + offset, len);
    return;
  }
  bool inOrder = offset == f.nextOffset;
  f.nextOffset = offset + int64_t(len);
  if (!inOrder && ReadUncached(f, offset, buf, len)) return;
  while (len > 0) {
    int64_t number = offset / int64_t(kCachePageSize);
    size_t in = size_t(offset % int64_t(kCachePageSize));
    size_t n = std::min(len, kCachePageSize - in);
    Page& p = f.pages[Prepare(f, number, in, in + n, false, inOrder)];
    std::memcpy(buf, p.bytes.get() + in, n);
    buf += n;
    len -= n;
    offset += int64_t(n);
    inOrder = true;  // the rest of a long read follows on
  }
}

void CopyIn(OpenFile& f, int64_t offset, const char* buf, size_t len) {
  if (len == 0) return;
  g_unsent = true;
  bool inOrder = offset == f.nextOffset;
  f.nextOffset = offset + int64_t(len);
  // The pages of a record are all in the cache before a byte changes, so
  // that a failure on the way (a full disk while a page is pushed out, a
  // failed read) leaves the record as it was.
  int64_t first = offset / int64_t(kCachePageSize);
  int64_t last = (offset + int64_t(len) - 1) / int64_t(kCachePageSize);
  if (last == first + 1 && kCachePages > 1) {
    size_t in = size_t(offset % int64_t(kCachePageSize));
    size_t a = Prepare(f, first, in, kCachePageSize, true, inOrder);
    size_t tail = size_t((offset + int64_t(len)) - last * int64_t(kCachePageSize));
    Prepare(f, last, 0, tail, true, true, a);
  }
  while (len > 0) {
    int64_t number = offset / int64_t(kCachePageSize);
    size_t in = size_t(offset % int64_t(kCachePageSize));
    size_t n = std::min(len, kCachePageSize - in);
    Page& p = f.pages[Prepare(f, number, in, in + n, true, inOrder)];
    std::memcpy(p.bytes.get() + in, buf, n);
    p.valid |= SectorsWithin(in, in + n);
    if (!p.dirty()) {
      p.dirtyLo = in;
      p.dirtyHi = in + n;
    } else {
      p.dirtyLo = std::min(p.dirtyLo, in);
      p.dirtyHi = std::max(p.dirtyHi, in + n);
    }
    buf += n;
    len -= n;
    offset += int64_t(n);
    f.length = std::max(f.length, offset);
    inOrder = true;
  }
}

void WriteBytes(OpenFile& f, int64_t offset, const char* buf, size_t len) {
  if (!Writable(f)) platform::RaiseError(54);  // bad file mode
  faults::Check(Op::Write, f.path);
  if (Sequential(f)) {
    try {
      f.out.append(buf, len);
    } catch (const std::bad_alloc&) {
      platform::RaiseError(7);
    }
    f.length += int64_t(len);
    g_unsent = true;
    if (f.out.size() >= kCachePageSize * 16) WriteOut(f);
    return;
  }
  CopyIn(f, offset, buf, len);
}

// Bytes that exist from offset on, at most len; the number copied.
size_t ReadBytes(OpenFile& f, int64_t offset, char* buf, size_t len) {
  if (!Readable(f)) platform::RaiseError(54);
  faults::Check(Op::Read, f.path);
  if (offset >= f.length) return 0;
  size_t n = size_t(std::min<int64_t>(int64_t(len), f.length - offset));
  CopyOut(f, offset, buf, n);
  return n;
}

// Hands the changes of every other open file number on the same disk file
// to the system and forgets their pages, so that a new file number on it
// reads what they wrote (and they read what it writes until they cache it
// again, as two DOS handles with buffers of their own would).
void FlushOthers(const OpenFile* self, dev_t device, ino_t inode) {
  for (auto& slot : Table().files) {
    if (!slot || slot.get() == self || slot->fd < 0) continue;
    if (slot->device != device || slot->inode != inode) continue;
    Flush(*slot);
    slot->pages.clear();
    slot->slotOf.Clear();
    slot->hand = 0;
  }
}

}  // namespace dos::internal
