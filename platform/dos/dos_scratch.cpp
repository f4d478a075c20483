// SPDX-License-Identifier: GPL-3.0-or-later
// What every way out of a program does for the files: cached writes handed
// to the system, scratch copies removed (also from a signal handler, so
// the registry has fixed room and nothing here allocates).
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/internal/dos_internal.h"
#include "platform/os/runerror.h"

namespace dos {
namespace internal {
namespace {

// Scratch copies to remove on every way out (fixed room: a signal handler
// reads it).
struct Scratch {
  bool used = false;
  char path[PATH_MAX] = {};
};
std::array<Scratch, 8> g_scratch;

}  // namespace

bool g_unsent = false;

bool IsScratch(const std::string& path) {
  for (const Scratch& s : g_scratch)
    if (s.used && path == s.path) return true;
  return false;
}
void Unmark(const std::string& path) {
  for (Scratch& s : g_scratch)
    if (s.used && path == s.path) s.used = false;
}
void RemoveScratchCopies() {
  for (Scratch& s : g_scratch) {
    if (!s.used) continue;
    ::unlink(s.path);
    s.used = false;
  }
}

}  // namespace internal

using namespace internal;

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

}  // namespace dos
