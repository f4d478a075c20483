// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/plain_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

bool ReadPlainFile(const std::string& path, size_t limit, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // No size from fstat: files under /proc say 0 and have more.
  char buf[8192];
  bool ok = true;
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return ok;
}

bool WritePlainFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes.data(), bytes.size()) == 0;
  return ::close(fd) == 0 && ok;
}

int WriteAll(int fd, const void* p, size_t n) {
  const char* at = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return ENOSPC;
    at += w;
    n -= size_t(w);
  }
  return 0;
}

}  // namespace platform
