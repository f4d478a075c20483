// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/dos.h"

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
#include <vector>

#include "platform/dos/internal/dos_devices.h"
#include "platform/dos/internal/dos_faults.h"
#include "platform/dos/internal/dos_internal.h"
#include "platform/dos/whole_file.h"
#include "platform/os/file_lock.h"
#include "platform/os/process.h"
#include "platform/os/runerror.h"
#include "platform/os/settings.h"
#include "platform/os/steady_clock.h"
#include "platform/os/uncut.h"

namespace dos {
namespace internal {

FileTable& Table() {
  static FileTable table;
  return table;
}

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

}  // namespace internal

using namespace internal;

namespace {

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

}  // namespace

namespace {

// A FIFO that nobody reads opens only when a reader comes: like a printer
// port it is waited for at most the device time-out, then it is off line
// (error 24), instead of the program hanging in the open.
int OpenTimed(const std::string& path, int flags) {
  const auto deadline = platform::SteadyClock::now() + devices::TimeOut();
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
    if (platform::SteadyClock::now() >= deadline) platform::RaiseError(24);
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
  if (f->timed) f->fd = OpenTimed(f->path, flags);
  else f->fd = ::open(f->path.c_str(), flags | O_CLOEXEC, 0644);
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
  RemoveScratchCopies();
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

}  // namespace dos
