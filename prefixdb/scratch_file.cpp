// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixdb/scratch_file.h"

#include "platform/dos/dos.h"
#include "platform/os/runerror.h"

namespace prefixdb {

std::string ScratchNameBeside(std::string_view name) {
  const size_t dir = name.find_last_of("/\\:");
  const size_t base = dir == std::string_view::npos ? 0 : dir + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < base) dot = name.size();
  std::string scratch = std::string(name.substr(0, dot)) + ".$$$";
  // A file that already carries the scratch extension gets another one.
  if (scratch == name) scratch = std::string(name.substr(0, dot)) + ".$$1";
  return scratch;
}

int FreeFileNumber() {
  for (int n = 1; n <= 255; ++n)
    if (!dos::IsOpen(n)) return n;
  platform::RaiseError(67);  // too many files
}

void OpenEmptied(const std::string& name, int n, int recordLength) {
  // Left over from a run that was cut short: emptied, never appended to.
  RT(dos::Open(name, dos::Mode::Output, n));
  RT(dos::Close(n));
  if (recordLength > 0) RT(dos::Open(name, dos::Mode::Random, n, recordLength));
  else RT(dos::Open(name, dos::Mode::Binary, n));
}

void CommitAndReplace(int n, const std::string& scratch, std::string_view target) {
  RT(dos::Close(n));
  // Data on disk first, then the one rename (and the directory on disk).
  RT(dos::ReplaceWith(scratch, target));
}

}  // namespace prefixdb
