// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the DOS layer only: the points where a test can make an operation
// fail. In the programs these points are empty (dos_faults.cpp built without
// MRDN_FAULT_INJECTION); the test and fuzz programs link the build that
// takes injected faults (platform/dos/dos_testing.h).
#pragma once

#include <cstdint>
#include <string>

namespace dos {

// The operations a fault can be injected into. Read and Write count the
// program's statements (GetRecord, PutRecord, ReadAt, WriteAt, ReadByte,
// Write), whatever the cache does; Flush counts each write of cached bytes
// to the disk (a page pushed out, Close, Commit, a full output buffer),
// which is where a real full disk shows. ReplaceWith counts as a Commit and
// a Rename. Any matches every kind.
enum class Op { Open, Read, Write, Close, Delete, Rename, Length, Commit, Any, Flush };

namespace faults {

// Raises the error of an injected fault due at this operation on the file
// at path; returns when there is none.
void Check(Op op, const std::string& path);
// The status byte a printer port is made to answer every call with, 0 when
// it works.
uint8_t PrinterStatus(int port);

}  // namespace faults
}  // namespace dos
