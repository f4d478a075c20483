// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Lock {
  int fd;
  pid_t owner;  // a child made by fork inherits the table, not the locks
};

// The locks this process holds, by absolute path: a few at most.
using HeldLocks = std::vector<std::pair<std::string, Lock>>;
HeldLocks& Held() {
  static HeldLocks held;
  return held;
}

HeldLocks::iterator Entry(const std::string& where) {
  HeldLocks& held = Held();
  for (auto it = held.begin(); it != held.end(); ++it)
    if (it->first == where) return it;
  return held.end();
}

// The entry of a lock this process holds; one inherited from the parent is
// forgotten (its descriptor closed, which leaves the parent's lock alone).
Lock* Own(const std::string& where) {
  auto it = Entry(where);
  if (it == Held().end()) return nullptr;
  if (it->second.owner == ::getpid()) return &it->second;
  ::close(it->second.fd);
  Held().erase(it);
  return nullptr;
}

// The path from the root, "." and ".." worked out in its text: one name
// for each lock file, however the caller wrote it.
std::string Absolute(const std::string& path) {
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    full = std::string(cwd) + "/" + path;
  }
  std::vector<std::string_view> names;
  std::string_view rest(full);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::string out;
  for (std::string_view name : names) (out += '/') += name;
  return out.empty() ? "/" : out;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The note of the holder, "<program> <pid>\n"; false while it is not
// (yet) whole: the holder writes it just after it took the lock.
bool ReadNote(int fd, LockHolder& holder) {
  char buf[128];
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return false;
  buf[n] = 0;
  const std::string note(buf, size_t(n));
  const size_t end = note.find('\n'), blank = note.rfind(' ', end);
  if (end == std::string::npos || blank == std::string::npos || blank == 0) return false;
  char* stop = nullptr;
  const long pid = std::strtol(note.c_str() + blank + 1, &stop, 10);
  if (stop != note.c_str() + end || pid <= 0) return false;
  holder.program = note.substr(0, blank);
  holder.pid = pid;
  return true;
}

// The holder's note from the locked file fd; a holder that has not
// written it yet gets a moment.
LockHolder HolderFrom(int fd) {
  LockHolder holder;
  for (int tries = 0; tries < 40; ++tries) {
    if (ReadNote(fd, holder)) return holder;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  holder.program = "?";
  holder.pid = 0;
  return holder;
}

void WriteNote(int fd, std::string_view program) {
  const std::string note = std::string(program) + " " + std::to_string(long(::getpid())) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  // The note only names the holder; the lock holds without it.
  if (::pwrite(fd, note.data(), note.size(), 0) < 0) return;
}

}  // namespace

LockResult TakeLock(const std::string& path, std::string_view program, bool wait, LockHolder* holder, int* err) {
  const std::string where = Absolute(path);
  if (Own(where)) return LockResult::Taken;
  for (;;) {
    const int fd = ::open(where.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (err) *err = errno;
      return LockResult::Failed;
    }
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
      const int e = errno;
      if (e == EWOULDBLOCK && !wait) {
        if (holder) *holder = HolderFrom(fd);
        ::close(fd);
        return LockResult::Held;
      }
      ::close(fd);
      if (e == EINTR) continue;
      if (err) *err = e;
      return LockResult::Failed;
    }
    // The holder before us may have removed the file while we waited for
    // it, and another program made a new one: the lock counts only on the
    // file that bears the name.
    if (!SameFile(fd, where)) {
      ::close(fd);
      continue;
    }
    WriteNote(fd, program);
    Held().emplace_back(where, Lock{fd, ::getpid()});
    return LockResult::Taken;
  }
}

void DropLock(const std::string& path) {
  const std::string where = Absolute(path);
  Lock* lock = Own(where);
  if (!lock) return;
  // Removed while still locked, so that a program waiting for it finds the
  // name gone and makes a fresh one.
  if (SameFile(lock->fd, where)) ::unlink(where.c_str());
  ::close(lock->fd);
  Held().erase(Entry(where));
}

bool HoldsLock(const std::string& path) { return Own(Absolute(path)) != nullptr; }

std::string ListLockPath(const std::string& listPath) {
  const size_t slash = listPath.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string name = listPath.substr(start);
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return listPath.substr(0, start) + name + ".lock";
}

std::string LauncherLockPath() { return "meridan-launcher.lock"; }

}  // namespace platform
