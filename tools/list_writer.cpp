// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/list_writer.h"

#include <cerrno>
#include <chrono>
#include <ostream>
#include <thread>

#include "platform/os/file_lock.h"
#include "tools/country_file.h"

namespace tools {

namespace {
// The name the editor's program entry gives its lock.
constexpr const char* kEditorProgram = "MRDN_E02";
}  // namespace

ListWriter::~ListWriter() {
  if (!lock_.empty()) platform::DropLock(lock_);
}

bool ListWriter::Hold(const std::string& prefixFile, bool wait, std::ostream& err) {
  if (prefixFile == "-" || !lock_.empty()) return true;
  const std::string lock = platform::ListLockPath(prefixFile);
  // Inside a command that holds it already (import builds the index).
  if (platform::HoldsLock(lock)) return true;
  for (;;) {
    platform::LockHolder holder;
    int e = 0;
    switch (platform::TakeLock(lock, "mrdn-prefix", wait, &holder, &e)) {
      case platform::LockResult::Taken: lock_ = lock; return true;
      // No lock file can be made where the list lies: the command's own
      // reading and writing there tells what is wrong, or works unlocked
      // in a folder that only its files may be written in.
      case platform::LockResult::Failed: return true;
      case platform::LockResult::Held: break;
    }
    if (holder.program == kEditorProgram) {
      err << "mrdn-prefix: " << Visible(prefixFile) << " is open in the prefix-list editor (process " << holder.pid
          << "); nothing was changed (--wait waits until it is closed)\n";
      return false;
    }
    // Another command: its work ends by itself; the editor may come in
    // between, so ask again rather than wait on the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tools
