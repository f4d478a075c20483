// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the DOS layer only: what the file side of dos.cpp needs from the
// printer ports in printer.cpp. Programs use dos.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace dos::devices {

// BIOS printer status bits.
constexpr uint8_t kTimeOut = 0x01, kIoError = 0x08, kSelected = 0x10, kOutOfPaper = 0x20, kNotBusy = 0x80;

// The printer port (1..3) a device name stands for ("lpt1:", "LPT2", "prn"),
// or 0 for an ordinary file name.
int PortOfDevice(std::string_view name);

// Sends one character, with the automatic line break of the device width:
// a CR LF first when the line already holds width printable characters
// (never at width 255). Returns the status byte of the
// last character sent.
uint8_t DeviceWrite(int port, uint8_t ch);

// Ends the current job on the port: sends what is held back and closes the
// file or the pipe (waiting for the print command). false when bytes could
// not be delivered or the print command failed.
bool ClosePort(int port);
// Drops the current job unprinted (the program ends without closing it).
void AbandonPort(int port);

// How long a device (a printer port, a FIFO or a device a file name
// stands for) may take to accept data before it counts as off line:
// MERIDAN_PRINTER_TIMEOUT seconds, default 10.
std::chrono::milliseconds TimeOut();

}  // namespace dos::devices
