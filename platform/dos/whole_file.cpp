// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/dos/dos.h"
#include "platform/os/plain_file.h"
#include "platform/os/runerror.h"
#include "platform/os/steady_clock.h"

namespace dos {
namespace {

std::string Reason(int err) { return std::strerror(err); }

// Writes bytes to a fresh file at temp, fsynced; mode: the permissions
// the file gets.
std::string WriteFresh(const std::string& temp, std::string_view bytes, mode_t mode) {
  if (std::string kind = NonFileKind(temp); !kind.empty())
    return temp + " is " + kind + " in the way of the new file";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return "cannot create " + temp + ": " + Reason(errno);
  ::fchmod(fd, mode);  // whatever the umask, the old file's permissions
  int err = platform::WriteAll(fd, bytes.data(), bytes.size());
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return "cannot write " + temp + ": " + Reason(err);
  }
  return "";
}

std::string ReadOld(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + Reason(errno);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return "cannot read " + path + ": " + Reason(err);
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return "";
}

}  // namespace

bool SameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int ReadSnapshot(int fd, size_t limit, std::string& bytes, struct stat* state) {
  // A write stamps the file's change time as it begins (a fine-grained one
  // once somebody has looked at it) and holds the file's inode lock until
  // its last byte is in. So the bytes read between two looks at the state
  // that agree, the read begun only after a seek for data (which takes
  // that lock on ext4 and tmpfs) let a write under way end, were written
  // by no write in between.
  const auto giveUp = platform::SteadyClock::now() + std::chrono::seconds(2);
  for (;;) {
    struct stat before, after;
    if (::fstat(fd, &before) != 0) return errno;
    if (!S_ISREG(before.st_mode)) return EINVAL;
    if (static_cast<unsigned long long>(before.st_size) > limit) {
      bytes.clear();
      return EFBIG;
    }
    ::lseek(fd, 0, SEEK_DATA);  // only for its wait: where the data lies is not used
    try {
      bytes.resize(size_t(before.st_size));
    } catch (const std::bad_alloc&) {
      bytes.clear();
      return ENOMEM;
    }
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;  // cut short meanwhile: the state below tells
      got += size_t(n);
    }
    if (::fstat(fd, &after) != 0) return errno;
    if (got == bytes.size() && SameFileState(before, after)) {
      if (state) *state = after;
      return 0;
    }
    if (platform::SteadyClock::now() >= giveUp) return EAGAIN;
  }
}

std::string NonFileKind(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "a socket";
}

std::string ReplaceWholeFile(const std::string& path, std::string_view bytes, const std::string& backup) {
  if (std::string kind = NonFileKind(path); !kind.empty())
    return path + " is " + kind + ", not a file; it is left as it is";
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  const mode_t mode = exists ? (st.st_mode & 07777) : 0666 & ~[] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  if (exists && !backup.empty()) {
    std::string old;
    if (std::string failed = ReadOld(path, old); !failed.empty()) return failed;
    if (std::string failed = ReplaceWholeFile(backup, old); !failed.empty()) return failed;
  }
  // One name per process: two programs replacing the same file at once
  // never write into each other's scratch file.
  const std::string temp = path + ".new." + std::to_string(::getpid());
  if (std::string failed = WriteFresh(temp, bytes, mode); !failed.empty()) return failed;
  try {
    ReplaceWith(temp, path);
  } catch (const platform::RuntimeError& e) {
    ::unlink(temp.c_str());
    return "cannot replace " + path + " (run-time error " + std::to_string(e.number) + ")";
  }
  return "";
}

std::string KeepAs(const std::string& path, const std::string& backup) {
  if (std::string kind = NonFileKind(backup); !kind.empty())
    return backup + " is " + kind + ", not a file; it is left as it is";
  const std::string temp = backup + ".new." + std::to_string(::getpid());
  if (std::string kind = NonFileKind(temp); !kind.empty())
    return temp + " is " + kind + " in the way of the new file";
  ::unlink(temp.c_str());
  if (::link(path.c_str(), temp.c_str()) == 0) {
    try {
      ReplaceWith(temp, backup);
      return "";
    } catch (const platform::RuntimeError& e) {
      ::unlink(temp.c_str());
      return "cannot replace " + backup + " (run-time error " + std::to_string(e.number) + ")";
    }
  }
  // A file system without hard links (a FAT stick): a copy.
  std::string old;
  if (std::string failed = ReadOld(path, old); !failed.empty()) return failed;
  return ReplaceWholeFile(backup, old);
}

}  // namespace dos
