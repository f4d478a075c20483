// SPDX-License-Identifier: GPL-3.0-or-later
// For tests and fuzz targets only: failures of the disk and the printers
// on demand. The programs carry none of this; a test program gets it by
// linking mrdn_fault_injection.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/internal/dos_faults.h"

namespace dos {

// Makes the (skip+1)-th following operation of kind op fail with errno err,
// times times in a row (0 = for ever). Name filter "" = any file.
void InjectFault(Op op, int err, int skip = 0, int times = 1, std::string_view nameFilter = "");
// Printer port 1..3 answers every character and status query with this
// status byte (a printer out of paper: 20h); 0 = the port works again.
void SetPrinterFault(int port, uint8_t status);
// No fault injected any more, every printer port working.
void ClearFaults();

}  // namespace dos
