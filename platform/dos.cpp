// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/dos_devices.h"
#include "platform/dos_faults.h"
#include "platform/file_lock.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/runerror.h"
#include "platform/uncut.h"
#include "platform/whole_file.h"

namespace dos {
namespace {

// One cached stretch of a file: kCachePageSize bytes from number x size.
// Bytes past what the disk holds read as zero until written. Only the
// changed span goes back to the disk, so that bytes written by nobody (a
// gap, a partial last record) stay as they lie.
struct Page {
  int64_t number = -1;  // -1: slot unused
  bool referenced = false;  // used since the clock hand last passed
  uint32_t valid = 0;       // sectors that hold the file's bytes
  size_t dirtyLo = 0, dirtyHi = 0;  // changed span; empty when clean
  std::unique_ptr<char[]> bytes;
  bool dirty() const { return dirtyHi > dirtyLo; }
};

struct OpenFile {
  std::string path;
  Mode mode = Mode::Input;
  int fd = -1;
  int recordLength = 128;
  int64_t position = 0;  // sequential files
  int printerPort = 0;   // 1..3 for "lptN:" devices
  bool ended = false;    // byte 26 seen on input
  dev_t device = 0;
  ino_t inode = 0;
  int64_t length = 0;      // as the program sees it, cached writes included
  int64_t diskLength = 0;  // what the disk holds
  // Random, binary and input files: the page cache.
  std::vector<Page> pages;
  std::unordered_map<int64_t, size_t> slotOf;  // page number -> index in pages
  size_t hand = 0;                             // the clock's next candidate
  size_t lastSlot = 0;
  int64_t nextOffset = 0;  // where work in file order goes on
  int64_t uncachedPage = -1;  // the page of the last read that took none
  // Sequential output: bytes not yet written.
  std::string out;
  // A FIFO or a device at the name: opening and each write wait for it at
  // most the device time-out, as for a printer port.
  bool timed = false;
  // Snapshot files: the whole file, and the state it was taken in.
  std::string snapshot;
  struct stat taken = {};
};

bool Sequential(const OpenFile& f) { return f.mode == Mode::Output || f.mode == Mode::Append; }
bool Readable(const OpenFile& f) { return !Sequential(f) && !f.printerPort; }
bool Writable(const OpenFile& f) {
  return f.mode != Mode::Input && f.mode != Mode::BinaryRead && f.mode != Mode::Snapshot && !f.printerPort;
}

// Every open file of the program; file numbers 1..255.
struct FileTable {
  std::array<std::unique_ptr<OpenFile>, 256> files;
};
FileTable& Table() {
  static FileTable table;
  return table;
}

// A statement on the files: an end signal waits until it is done, so that
// the cache the signal hands to the system holds whole records.
struct Uncut {
  Uncut() { platform::EnterUncut(); }
  ~Uncut() { platform::LeaveUncut(); }
  Uncut(const Uncut&) = delete;
  Uncut& operator=(const Uncut&) = delete;
};

// Scratch copies to remove on every way out (fixed room: a signal handler
// reads it).
struct Scratch {
  bool used = false;
  char path[PATH_MAX] = {};
};
std::array<Scratch, 8> g_scratch;

bool IsScratch(const std::string& path) {
  for (const Scratch& s : g_scratch)
    if (s.used && path == s.path) return true;
  return false;
}
void Unmark(const std::string& path) {
  for (Scratch& s : g_scratch)
    if (s.used && path == s.path) s.used = false;
}

// Something was written since the last hand-over to the system.
bool g_unsent = false;

[[noreturn]] void RaiseErrno(int err) { platform::RaiseError(platform::ErrorNumberOfErrno(err)); }

// DOS tells a missing file (53) from a missing directory on its way (76);
// Linux says ENOENT for both.
[[noreturn]] void RaisePathErrno(int err, const std::string& path) {
  if (err == ENOENT) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      std::string dir = path.substr(0, slash);
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) platform::RaiseError(76);
    }
  }
  RaiseErrno(err);
}

// A DOS path (backslashes, a "C:" drive) as the Linux path.
std::string LinuxPath(std::string_view name) {
  std::string path(name);
  if (path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':'))
    path = platform::LinuxPathOf(path);
  return path;
}

OpenFile& Get(int n) {
  if (n < 1 || n > 255 || !Table().files[size_t(n)]) platform::RaiseError(52);  // bad file number
  return *Table().files[size_t(n)];
}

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

// The cached page `number` of f, or nullptr.
Page* CachedPage(OpenFile& f, int64_t number) {
  auto it = f.slotOf.find(number);
  return it == f.slotOf.end() ? nullptr : &f.pages[it->second];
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
bool WriteRun(OpenFile& f, Page& p, bool inSignal = false) {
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
  const auto deadline = std::chrono::steady_clock::now() + devices::TimeOut();
  if (!StillNamed(f)) platform::RaiseError(53);
  size_t done = 0;
  while (done < f.out.size()) {
    ssize_t w = ::write(f.fd, f.out.data() + done, f.out.size() - done);
    if (w < 0 && errno == EINTR) continue;
    int err = w < 0 ? errno : ENOSPC;
    if (w < 0 && f.timed && errno == EAGAIN) {
      // A device that takes nothing within the time-out is off line.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
  if (auto it = f.slotOf.find(number); it != f.slotOf.end()) {
    f.lastSlot = it->second;
    f.pages[it->second].referenced = true;
    return it->second;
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
    if (victim.number >= 0) f.slotOf.erase(victim.number);
    victim.number = -1;
  }
  Page& p = f.pages[slot];
  p.number = number;
  p.referenced = true;
  p.valid = 0;
  p.dirtyLo = p.dirtyHi = 0;
  f.slotOf[number] = slot;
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
size_t Prepare(OpenFile& f, int64_t number, size_t lo, size_t hi, bool write, bool inOrder,
               size_t keep = SIZE_MAX) {
  size_t slot = Fetch(f, number, keep);
  Page& p = f.pages[slot];
  uint32_t want = 0;
  if (!write)
    want = inOrder ? kAllSectors : SectorsOf(lo, hi);
  else if (p.dirty() && lo > p.dirtyHi)
    want = SectorsOf(p.dirtyHi, lo);
  else if (p.dirty() && hi < p.dirtyLo)
    want = SectorsOf(hi, p.dirtyLo);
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
    if (f.slotOf.count(number) != 0) return false;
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
    slot->slotOf.clear();
    slot->hand = 0;
  }
}

// Frees the slot and closes the descriptor; errors of close are the
// caller's business.
int Release(int n) {
  std::unique_ptr<OpenFile> f = std::move(Table().files[size_t(n)]);
  if (f->printerPort) {
    // The program is ending: a job not ended by its Close is not printed.
    devices::AbandonPort(f->printerPort);
    return 0;
  }
  if (f->fd >= 0 && ::close(f->fd) != 0 && errno != EINTR) return errno;
  return 0;
}

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// * and ? wildcards, letters in either case. Greedy with one way back to
// the last star: linear in practice, never exponential however many stars.
bool WildMatch(std::string_view pat, std::string_view s) {
  size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (p < pat.size() && (pat[p] == '?' || SameLetter(pat[p], s[i]))) {
      ++p;
      ++i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

bool NameMatches(std::string_view pat, std::string_view name) {
  if (WildMatch(pat, name)) return true;
  // As DOS matches: "*.*" and "NAME.*" also take names without an extension.
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return WildMatch(pat.substr(0, pat.size() - 2), name);
  return false;
}

std::string ResolveName(std::string_view name) {
  std::string path = LinuxPath(name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
  // Find each part whatever its case, as DOS does; from the first part that
  // is not there at all the rest stays as written.
  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  bool searching = true;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    std::string dir = out.empty() ? "." : out;
    std::string joined = out.empty() || out.back() == '/' ? out + part : out + "/" + part;
    if (searching && part != "." && part != ".." && ::lstat(joined.c_str(), &st) != 0) {
      std::string found;
      if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
          if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
          }
        }
        ::closedir(d);
      }
      if (found.empty())
        searching = false;
      else
        joined = out.empty() || out.back() == '/' ? out + found : out + "/" + found;
    }
    out = joined;
  }
  return out;
}

namespace {

// A FIFO that nobody reads opens only when a reader comes: like a printer
// port it is waited for at most the device time-out, then it is off line
// (error 24), instead of the program hanging in the open.
int OpenTimed(const std::string& path, int flags) {
  const auto deadline = std::chrono::steady_clock::now() + devices::TimeOut();
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
    if (std::chrono::steady_clock::now() >= deadline) platform::RaiseError(24);
    ::usleep(20000);
  }
}

// The guarded files and their lock (GuardFiles).
struct FileGuard {
  bool set = false;
  std::vector<std::string> names;  // lower case
  std::string lockPath, program;
};
FileGuard& Guarded() {
  static FileGuard guard;
  return guard;
}

std::string LowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Before a guarded file opens, this process takes the lock of its list.
void TakeGuardFor(const std::string& path) {
  FileGuard& g = Guarded();
  if (!g.set || path.find('/') != std::string::npos) return;
  if (std::find(g.names.begin(), g.names.end(), LowerCase(path)) == g.names.end()) return;
  if (platform::TakeLock(g.lockPath, g.program) == platform::LockResult::Held) platform::RaiseError(70);
}

}  // namespace

void GuardFiles(std::vector<std::string> names, const std::string& lockPath, const std::string& program) {
  ReleaseGuard();
  FileGuard& g = Guarded();
  for (std::string& name : names) name = LowerCase(name);
  g.names = std::move(names);
  g.lockPath = lockPath;
  g.program = program;
  g.set = true;
}

void ReleaseGuard() {
  FileGuard& g = Guarded();
  if (g.set) platform::DropLock(g.lockPath);
}

void Open(std::string_view name, Mode mode, int n, int recordLength) {
  Uncut uncut;
  if (n < 1 || n > 255) platform::RaiseError(52);
  if (Table().files[size_t(n)]) platform::RaiseError(55);  // file already open
  if (recordLength < 1) platform::RaiseError(5);
  auto f = std::make_unique<OpenFile>();
  f->mode = mode;
  f->recordLength = recordLength;
  f->printerPort = devices::PortOfDevice(name);
  f->path = f->printerPort ? std::string(name) : ResolveName(name);
  faults::Check(Op::Open, f->path);
  if (!f->printerPort) TakeGuardFor(f->path);
  if (f->printerPort) {
    if (mode != Mode::Output && mode != Mode::Append) platform::RaiseError(54);  // bad file mode
    Table().files[size_t(n)] = std::move(f);
    return;
  }
  int flags = 0;
  switch (mode) {
    case Mode::Input: flags = O_RDONLY; break;
    case Mode::Output: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::Append: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::Random:
    case Mode::Binary: flags = O_RDWR | O_CREAT; break;
    case Mode::BinaryRead:
    case Mode::Snapshot: flags = O_RDONLY; break;
  }
  struct stat st;
  if (::stat(f->path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) platform::RaiseError(75);
    // Opening a FIFO to read would wait for a writer; nor would its bytes
    // hold still.
    if (mode == Mode::Snapshot && !S_ISREG(st.st_mode)) platform::RaiseError(75);
    f->timed = !S_ISREG(st.st_mode) && (mode == Mode::Output || mode == Mode::Append);
    // Before an output open empties it, whatever another number still
    // caches of the file goes out (and then is emptied with it).
    FlushOthers(nullptr, st.st_dev, st.st_ino);
  }
  if (f->timed)
    f->fd = OpenTimed(f->path, flags);
  else
    f->fd = ::open(f->path.c_str(), flags | O_CLOEXEC, 0644);
  if (f->fd < 0) RaisePathErrno(errno, f->path);
  if (::fstat(f->fd, &st) != 0) {
    int err = errno;
    ::close(f->fd);
    RaiseErrno(err);
  }
  f->device = st.st_dev;
  f->inode = st.st_ino;
  f->diskLength = f->length = int64_t(st.st_size);
  if (mode == Mode::Snapshot) {
    // A file far beyond any list of the programs is not held in memory.
    constexpr size_t kLargestSnapshot = size_t(256) << 20;
    const int err = ReadSnapshot(f->fd, kLargestSnapshot, f->snapshot, &f->taken);
    if (err != 0) {
      ::close(f->fd);
      RaiseErrno(err == EFBIG ? ENOMEM : err);
    }
    f->diskLength = f->length = int64_t(f->snapshot.size());
  }
  if (mode == Mode::Output) {
    for (auto& slot : Table().files)
      if (slot && slot->fd >= 0 && slot->device == st.st_dev && slot->inode == st.st_ino)
        slot->length = slot->diskLength = slot->position = 0;
  }
  Table().files[size_t(n)] = std::move(f);
}

void Close(int n) {
  if (n < 1 || n > 255 || !Table().files[size_t(n)]) return;
  OpenFile& f = *Table().files[size_t(n)];
  if (!f.printerPort) {
    Uncut uncut;
    // A failed flush leaves the file open with its changes, so that the
    // retry of this Close writes them again.
    Flush(f);
    faults::Check(Op::Close, f.path);
    int err = Release(n);
    if (err != 0) RaiseErrno(err);
    return;
  }
  // The job is done when the device closes: the rest delivered, a
  // spooled job printed. A failed job keeps the device open for the retry.
  if (!devices::ClosePort(f.printerPort)) platform::RaiseError(57);
  Uncut uncut;
  Table().files[size_t(n)].reset();
}

void CloseAll() {
  Uncut uncut;
  for (size_t n = 1; n < Table().files.size(); ++n) {
    if (!Table().files[n]) continue;
    try {
      Flush(*Table().files[n]);
    } catch (const platform::RuntimeError&) {
      // The program is ending; the error of this file was reported when
      // it happened or is lost with the program's end.
    }
    Release(int(n));
  }
  ReleaseGuard();
  // What a run cut short left beside the files it was rewriting.
  for (Scratch& s : g_scratch) {
    if (!s.used) continue;
    ::unlink(s.path);
    s.used = false;
  }
}

void HandOverWrites() {
  if (!g_unsent) return;
  Uncut uncut;
  bool all = true;
  for (auto& slot : Table().files) {
    if (!slot || slot->fd < 0) continue;
    try {
      Flush(*slot);
    } catch (const platform::RuntimeError&) {
      all = false;  // kept cached; Close or Commit raises it
    }
  }
  g_unsent = !all;
}

void EndFilesInSignal() {
  for (auto& slot : Table().files) {
    if (!slot || slot->fd < 0) continue;
    OpenFile& f = *slot;
    if (IsScratch(f.path)) continue;
    if (!StillNamed(f)) continue;
    if (Sequential(f)) {
      size_t done = 0;
      while (done < f.out.size()) {
        ssize_t w = ::write(f.fd, f.out.data() + done, f.out.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
      }
      continue;
    }
    for (Page& p : f.pages)
      if (p.dirty()) WriteRun(f, p, true);
  }
  for (Scratch& s : g_scratch)
    if (s.used) ::unlink(s.path);
}

void MarkScratch(std::string_view name) {
  Uncut uncut;
  std::string path = ResolveName(name);
  if (path.empty() || IsScratch(path)) return;
  for (Scratch& s : g_scratch) {
    if (s.used || path.size() >= sizeof s.path) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.used = true;
    return;
  }
}

bool SnapshotCurrent(int n) {
  const OpenFile& f = Get(n);
  struct stat st;
  return f.mode == Mode::Snapshot && ::stat(f.path.c_str(), &st) == 0 && SameFileState(st, f.taken);
}

bool IsOpen(int n) { return n >= 1 && n <= 255 && Table().files[size_t(n)] != nullptr; }
int RecordLength(int n) { return Get(n).recordLength; }

void GetRecord(int n, int64_t record, char* buffer) {
  Uncut uncut;
  OpenFile& f = Get(n);
  if (record < 1) platform::RaiseError(63);  // bad record number
  size_t len = size_t(f.recordLength);
  size_t got = ReadBytes(f, (record - 1) * int64_t(len), buffer, len);
  std::memset(buffer + got, ' ', len - got);
}

void PutRecord(int n, int64_t record, const char* buffer) {
  Uncut uncut;
  OpenFile& f = Get(n);
  if (record < 1) platform::RaiseError(63);
  WriteBytes(f, (record - 1) * f.recordLength, buffer, size_t(f.recordLength));
}

void ReadAt(int n, int64_t offset, char* buffer, size_t length) {
  Uncut uncut;
  OpenFile& f = Get(n);
  if (offset < 0) platform::RaiseError(63);
  if (!Readable(f)) platform::RaiseError(54);
  if (offset + int64_t(length) > f.length) {
    // What there is arrives; the read still fails, as DOS reports it.
    ReadBytes(f, offset, buffer, length);
    platform::RaiseError(62);  // input past end
  }
  ReadBytes(f, offset, buffer, length);
}

void WriteAt(int n, int64_t offset, const char* buffer, size_t length) {
  Uncut uncut;
  if (offset < 0) platform::RaiseError(63);
  WriteBytes(Get(n), offset, buffer, length);
}

int64_t Length(int n) {
  OpenFile& f = Get(n);
  if (f.fd < 0) return 0;
  faults::Check(Op::Length, f.path);
  return f.length;
}

int ReadByte(int n) {
  Uncut uncut;
  OpenFile& f = Get(n);
  if (f.ended) return -1;
  char c;
  if (ReadBytes(f, f.position, &c, 1) == 0) return -1;
  if (c == 26) {
    f.ended = true;
    return -1;
  }
  ++f.position;
  return static_cast<unsigned char>(c);
}

bool AtEnd(int n) {
  Uncut uncut;
  OpenFile& f = Get(n);
  if (f.ended || f.position >= f.length) return true;
  if (!Readable(f)) platform::RaiseError(54);
  char c;
  int64_t next = f.nextOffset;  // a look ahead, not a step of the work
  CopyOut(f, f.position, &c, 1);
  f.nextOffset = next;
  return c == 26;
}

void Write(int n, std::string_view bytes) {
  OpenFile& f = Get(n);
  if (f.printerPort) {
    for (unsigned char c : bytes) {
      uint8_t status = devices::DeviceWrite(f.printerPort, c);
      if (status & devices::kOutOfPaper) platform::RaiseError(27);
      if (status & devices::kIoError) platform::RaiseError(57);
      if (status & devices::kTimeOut) platform::RaiseError(24);
    }
    return;
  }
  Uncut uncut;
  WriteBytes(f, f.position, bytes.data(), bytes.size());
  if (!Sequential(f)) f.position += int64_t(bytes.size());
}

void Commit(int n) {
  Uncut uncut;
  OpenFile& f = Get(n);
  if (f.fd < 0) return;
  Flush(f);
  faults::Check(Op::Commit, f.path);
  if (::fsync(f.fd) != 0) RaiseErrno(errno);
}

void Kill(std::string_view name) {
  Uncut uncut;
  std::string path = ResolveName(name);
  faults::Check(Op::Delete, path);
  if (::unlink(path.c_str()) != 0) RaisePathErrno(errno, path);
  Unmark(path);
}

void Rename(std::string_view from, std::string_view to) {
  Uncut uncut;
  std::string a = ResolveName(from), b = ResolveName(to);
  faults::Check(Op::Rename, a);
  if (::rename(a.c_str(), b.c_str()) != 0) {
    int err = errno;
    struct stat st;
    if (err == ENOENT && ::lstat(a.c_str(), &st) == 0) RaisePathErrno(err, b);
    RaisePathErrno(err, a);
  }
  Unmark(a);
}

void ReplaceWith(std::string_view newName, std::string_view oldName) {
  Uncut uncut;
  std::string a = ResolveName(newName), b = ResolveName(oldName);
  struct stat st;
  if (::stat(a.c_str(), &st) != 0) RaisePathErrno(errno, a);
  // Changes still cached under a file number go to the disk first.
  for (auto& slot : Table().files)
    if (slot && slot->fd >= 0 && slot->device == st.st_dev && slot->inode == st.st_ino) Flush(*slot);
  faults::Check(Op::Commit, a);
  int fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaisePathErrno(errno, a);
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    RaiseErrno(err);
  }
  ::close(fd);
  faults::Check(Op::Rename, a);
  if (::rename(a.c_str(), b.c_str()) != 0) RaisePathErrno(errno, b);
  Unmark(a);
  // The rename itself is on disk once the directory is.
  size_t slash = b.rfind('/');
  std::string dir = slash == std::string::npos ? "." : b.substr(0, slash == 0 ? 1 : slash);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    int rc = ::fsync(dfd);
    int err = errno;
    ::close(dfd);
    if (rc != 0 && err != EINVAL) RaiseErrno(err);
  }
}

bool FindFirst(std::string_view spec, uint8_t attrMask, DirEntry* found) {
  std::string path = LinuxPath(spec);
  size_t slash = path.rfind('/');
  std::string dir =
      slash == std::string::npos ? "." : ResolveName(path.substr(0, slash == 0 ? 1 : slash));
  std::string pat = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pat.empty()) return false;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    std::string nm = e->d_name;
    if (nm == "." || nm == "..") continue;
    if (!NameMatches(pat, nm)) continue;
    struct stat st;
    std::string full = dir + "/" + nm;
    if (::stat(full.c_str(), &st) != 0) continue;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
    else if (!S_ISREG(st.st_mode)) attr |= kAttrSystem;
    else attr |= kAttrArchive;
    if (nm[0] == '.') attr |= kAttrHidden;
    if ((st.st_mode & 0222) == 0 && !S_ISDIR(st.st_mode)) attr |= kAttrReadOnly;
    uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if ((special & ~attrMask) != 0) continue;
    if (found) {
      found->name = nm;
      found->attr = attr;
      found->size = st.st_size;
    }
    ok = true;
    break;
  }
  ::closedir(d);
  return ok;
}

}  // namespace dos
