// SPDX-License-Identifier: GPL-3.0-or-later
// The fault points of the DOS layer. Built twice: into the platform
// library without MRDN_FAULT_INJECTION, where every point is empty, and
// into mrdn_fault_injection with it, for the tests and fuzz targets.
#include "platform/dos/internal/dos_faults.h"

#ifdef MRDN_FAULT_INJECTION
#include <array>
#include <string_view>
#include <vector>

#include "platform/dos/dos_testing.h"
#include "platform/os/runerror.h"
#endif

namespace dos {

#ifdef MRDN_FAULT_INJECTION
namespace {

struct Fault {
  Op op;
  int err;
  int skip;
  int times;
  std::string filter;
};
struct Faults {
  std::vector<Fault> disk;
  std::array<uint8_t, 3> printers{};
};
Faults& Injected() {
  static Faults faults;
  return faults;
}

}  // namespace

void InjectFault(Op op, int err, int skip, int times, std::string_view nameFilter) {
  Injected().disk.push_back(Fault{op, err, skip, times, std::string(nameFilter)});
}
void SetPrinterFault(int port, uint8_t status) {
  if (port >= 1 && port <= 3) Injected().printers[size_t(port - 1)] = status;
}
void ClearFaults() { Injected() = Faults{}; }

namespace faults {

void Check(Op op, const std::string& path) {
  std::vector<Fault>& disk = Injected().disk;
  for (auto it = disk.begin(); it != disk.end(); ++it) {
    if (it->op != op && it->op != Op::Any) continue;
    if (!it->filter.empty() && path.find(it->filter) == std::string::npos) continue;
    if (it->skip > 0) {
      --it->skip;
      return;
    }
    int err = it->err;
    if (it->times > 0 && --it->times == 0) disk.erase(it);
    platform::RaiseError(platform::ErrorNumberOfErrno(err));
  }
}

uint8_t PrinterStatus(int port) { return port >= 1 && port <= 3 ? Injected().printers[size_t(port - 1)] : 0; }

}  // namespace faults

#else

namespace faults {

void Check(Op, const std::string&) {}
uint8_t PrinterStatus(int) { return 0; }

}  // namespace faults

#endif

}  // namespace dos
