// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/runerror.h"

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {
ErrorHandler g_handler;
bool g_reporting = false;
}  // namespace

void RaiseError(int number) { throw RuntimeError{number}; }

int ErrorNumberOfErrno(int err) {
  switch (err) {
    case ENOENT: return 53;   // file not found
    case ENOTDIR: return 76;  // path not found (a file where a directory should be)
    case ELOOP: return 76;
    case ENOSPC: return 61;  // disk full
    case EDQUOT: return 61;
    case EFBIG: return 61;
    case EACCES: return 70;  // permission denied
    case EPERM: return 70;
    case EROFS: return 70;
    case ETXTBSY: return 70;
    case EBUSY: return 70;
    case EAGAIN: return 70;  // locked by another program
    case ENOLCK: return 70;
    case EISDIR: return 75;  // path/file access error
    case EIO: return 57;     // device I/O error
    case ENOMEM: return 7;   // out of memory
    case ENOBUFS: return 7;
    case EBADF: return 52;      // bad file name or number
    case ETIMEDOUT: return 24;  // device time-out
    case EPIPE: return 57;
    case EMFILE: return 67;  // too many files
    case ENFILE: return 67;
    case ENXIO: return 68;  // device unavailable
    case ENODEV: return 68;
    case ENAMETOOLONG: return 64;  // bad file name
    case EINVAL: return 5;         // illegal function call
    case EXDEV: return 74;         // rename across disks
    case EEXIST: return 58;        // file already exists
    case ENOTEMPTY: return 75;
    case ENOMEDIUM: return 71;  // no disk in drive
    default: return 57;
  }
}

void ArmErrorHandler(ErrorHandler handler) { g_handler = std::move(handler); }
void DisarmErrorHandler() { g_handler = nullptr; }
bool ErrorHandlerArmed() { return bool(g_handler); }

void PlainErrorEnd(int number, int address) {
  std::fprintf(stderr, "Run-time error %d at address %d\n", number, address);
  std::fflush(stderr);
  throw ProgramEnd{1};
}

namespace detail {
bool HandleError(int number, int address) {
  // An error while the report itself is shown ends the program with the
  // plain error line: the report cannot be trusted to show itself.
  if (!g_handler || g_reporting) PlainErrorEnd(number, address);
  g_reporting = true;
  bool retry;
  try {
    retry = g_handler(number, address);
  } catch (...) {
    g_reporting = false;
    throw;
  }
  g_reporting = false;
  return retry;
}
}  // namespace detail

}  // namespace platform
