// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the DOS layer only: the table of open files and its page cache,
// shared by the units of the layer (dos.cpp: opening, closing and the
// statements; dos_cache.cpp: the page cache; dos_names.cpp: names and
// find-first; dos_scratch.cpp: scratch copies and the hand-over of cached
// writes). Programs use dos.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal/page_index.h"
#include "platform/os/uncut.h"

namespace dos::internal {

// One cached stretch of a file: kCachePageSize bytes from number x size.
// Bytes past what the disk holds read as zero until written. Only the
// changed span goes back to the disk, so that bytes written by nobody (a
// gap, a partial last record) stay as they lie.
struct Page {
  int64_t number = -1;              // -1: slot unused
  bool referenced = false;          // used since the clock hand last passed
  uint32_t valid = 0;               // sectors that hold the file's bytes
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
  PageIndex slotOf;  // page number -> index in pages
  size_t hand = 0;   // the clock's next candidate
  size_t lastSlot = 0;
  int64_t nextOffset = 0;     // where work in file order goes on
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

inline bool Sequential(const OpenFile& f) { return f.mode == Mode::Output || f.mode == Mode::Append; }
inline bool Readable(const OpenFile& f) { return !Sequential(f) && !f.printerPort; }
inline bool Writable(const OpenFile& f) {
  return f.mode != Mode::Input && f.mode != Mode::BinaryRead && f.mode != Mode::Snapshot && !f.printerPort;
}

// Every open file of the program; file numbers 1..255.
struct FileTable {
  std::array<std::unique_ptr<OpenFile>, 256> files;
};
// The table itself (one per process).
FileTable& Table();

// A statement on the files: an end signal waits until it is done, so that
// the cache the signal hands to the system holds whole records.
struct Uncut {
  Uncut() { platform::EnterUncut(); }
  ~Uncut() { platform::LeaveUncut(); }
  Uncut(const Uncut&) = delete;
  Uncut& operator=(const Uncut&) = delete;
};

// Something was written since the last hand-over to the system.
extern bool g_unsent;

[[noreturn]] void RaiseErrno(int err);
// DOS tells a missing file (53) from a missing directory on its way (76);
// Linux says ENOENT for both.
[[noreturn]] void RaisePathErrno(int err, const std::string& path);
// A DOS path (backslashes, a "C:" drive) as the Linux path.
std::string LinuxPath(std::string_view name);
// The open file under number n; error 52 when there is none.
OpenFile& Get(int n);

// The page cache (dos_cache.cpp).
// The file under this number is still the one its name leads to (stat
// only: safe in a signal handler).
bool StillNamed(const OpenFile& f);
// Writes back the changed run of pages around p; false when not all of it
// reached the disk. In a signal handler (inSignal) nothing is raised.
bool WriteRun(OpenFile& f, Page& p, bool inSignal = false);
// Everything the file holds back goes to the disk (raises on failure).
void Flush(OpenFile& f);
// Bytes at offset through the cache, as a statement reads and writes them.
void CopyOut(OpenFile& f, int64_t offset, char* buf, size_t len);
void WriteBytes(OpenFile& f, int64_t offset, const char* buf, size_t len);
size_t ReadBytes(OpenFile& f, int64_t offset, char* buf, size_t len);
// Other open numbers of the same file give up their cache (see there).
void FlushOthers(const OpenFile* self, dev_t device, ino_t inode);

// Scratch copies to remove on every way out (dos_scratch.cpp).
bool IsScratch(const std::string& path);
void Unmark(const std::string& path);
// Removes every scratch copy still marked (the program's end).
void RemoveScratchCopies();

}  // namespace dos::internal
