// SPDX-License-Identifier: GPL-3.0-or-later
// Printer ports LPT1..LPT3 behind the BIOS printer service. Where a port
// goes is the machine's set-up (MERIDAN_LPTn): nothing (no printer, every
// character times out), a file or device the printout is appended to (a
// port that takes nothing within the time-out is off line), or a command
// ("|lp") that spools: it gets the whole printout as one job when the
// output ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/dos/internal/dos_devices.h"
#include "platform/dos/internal/dos_faults.h"
#include "platform/os/cp437.h"
#include "platform/os/process.h"
#include "platform/os/runerror.h"
#include "platform/os/settings.h"
#include "platform/os/steady_clock.h"

namespace dos {
namespace {

using namespace devices;
using Clock = platform::SteadyClock;

constexpr uint8_t kReady = kSelected | kNotBusy;   // 90h
constexpr uint8_t kFailed = kSelected | kIoError;  // 18h
// Bytes held back before they go to a file port: a line at a time, so that
// a failure shows on the line being printed.
constexpr size_t kHoldBack = 4096;
// A spooled job larger than this is refused (I/O error) rather than
// growing without end.
constexpr size_t kMaxJob = size_t(64) << 20;

struct Port {
  int fd = -1;       // open file or device
  std::string held;  // characters not yet delivered (a spooled port: the job)
  int width = 80;    // device width; 255 = no automatic line breaks
  int column = 0;    // characters on the current line (for the width)
};

// All printer state of the machine; ResetPrinters starts it afresh.
struct PrinterState {
  std::array<Port, 3> ports;
};
PrinterState& Printers() {
  static PrinterState state;
  return state;
}

Port* PortAt(int port) {
  if (port < 1 || port > 3) return nullptr;
  return &Printers().ports[size_t(port - 1)];
}

const char* const kPortNames[] = {"LPT1", "LPT2", "LPT3"};

std::string SettingOf(int port) { return platform::Setting(kPortNames[port - 1]); }
bool Spooled(int port) {
  std::string where = SettingOf(port);
  return !where.empty() && where[0] == '|';
}
// MERIDAN_LPTn_UTF8=1: the port takes UTF-8 with LF line ends, as a modern
// spooler does; the programs' code page 437 and CR LF are translated on
// the way, as a printer with another character set would.
bool TakesUtf8(int port) { return platform::Setting((std::string(kPortNames[port - 1]) + "_UTF8").c_str()) == "1"; }

std::string Translated(int port, const std::string& bytes) {
  if (!TakesUtf8(port)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c < 0x80) out += char(c);  // ASCII and the control codes a printer obeys
    else platform::AppendUtf8(out, platform::Cp437ToUnicode(c));
  }
  return out;
}

// Writes to a file or device port, waiting for it at most the time-out.
uint8_t WriteTimed(int fd, const char* p, size_t len) {
  const Clock::time_point deadline = Clock::now() + TimeOut();
  while (len > 0) {
    ssize_t w = ::write(fd, p, len);
    if (w > 0) {
      p += w;
      len -= size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return kTimeOut;
      pollfd pf{fd, POLLOUT, 0};
      ::poll(&pf, 1, int(std::min<long>(left.count(), 1000)));
      continue;
    }
    return kFailed;  // a reader gone (EPIPE), EIO, ENOSPC ...
  }
  return kReady;
}

// As WriteTimed, with a reader that went away (a FIFO) an I/O error rather
// than the end of the program.
uint8_t Send(int fd, const std::string& bytes) {
  platform::SigpipeHeld held;
  return WriteTimed(fd, bytes.data(), bytes.size());
}

// Status of a port with nothing connected yet: what its set-up says; a
// file that could not be opened shows its error already.
uint8_t IdleStatus(int port) {
  std::string where = SettingOf(port);
  if (where.empty()) return kTimeOut;
  if (where[0] == '|') return kReady;
  if (::access(where.c_str(), W_OK) == 0) return kReady;
  if (errno != ENOENT) return kFailed;
  size_t slash = where.rfind('/');
  std::string dir = slash == std::string::npos ? "." : where.substr(0, slash == 0 ? 1 : slash);
  return ::access(dir.c_str(), W_OK) == 0 ? kReady : kFailed;
}

// Opens the port's file or device, without waiting for ever: a FIFO
// nobody reads opens only when a reader comes, within the time-out.
bool Connect(int port, uint8_t& status) {
  Port& p = *PortAt(port);
  if (p.fd >= 0) return true;
  std::string where = SettingOf(port);
  if (where.empty()) {
    status = kTimeOut;
    return false;
  }
  const Clock::time_point deadline = Clock::now() + TimeOut();
  for (;;) {
    p.fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (p.fd >= 0) return true;
    if (errno != ENXIO && errno != EINTR) {
      status = kFailed;
      return false;
    }
    if (Clock::now() >= deadline) {
      status = kTimeOut;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Deliver(int port, Port& p) {
  uint8_t st = p.held.empty() ? kReady : Send(p.fd, Translated(port, p.held));
  p.held.clear();
  return st == kReady;
}

// Where a print command's own messages go ("lp: Error - No default
// destination."), for the user to read: MERIDAN_PRINTER_LOG, default
// meridan-print.log in the current directory.
std::string PrintLog() {
  std::string log = platform::Setting("PRINTER_LOG");
  return log.empty() ? std::string("meridan-print.log") : log;
}

// Hands the spooled job to the print command. On failure the job stays,
// so that the retry of the Close prints the whole of it again.
bool RunJob(int port, Port& p) {
  if (p.held.empty()) return true;
  platform::ChildSpec spec;
  spec.shellCommand = SettingOf(port).substr(1);
  spec.feedInput = true;
  spec.input = Translated(port, p.held);
  spec.quiet = true;
  spec.errorFile = PrintLog();
  platform::ChildEnd end = platform::RunChild(spec);
  if (!end.started || end.status != 0 || !end.inputTaken) return false;
  p.held.clear();
  return true;
}

// Ends the job: a file port's rest delivered and the file closed; a
// spooled job printed. True when everything went out.
bool Disconnect(int port, Port& p) {
  if (Spooled(port)) return RunJob(port, p);
  bool ok = true;
  if (p.fd >= 0) {
    ok = Deliver(port, p);
    if (::close(p.fd) != 0 && errno != EINTR) ok = false;
    p.fd = -1;
  }
  p.held.clear();
  return ok;
}

// A failed file port gives up its connection so that a retry (the printer
// switched on) opens it afresh.
uint8_t Fail(int port, Port& p, uint8_t status) {
  p.held.clear();
  Disconnect(port, p);
  return status;
}

}  // namespace

namespace devices {

// MERIDAN_PRINTER_TIMEOUT: seconds a file or device port may take to
// accept data before it counts as off line (default 10).
std::chrono::milliseconds TimeOut() {
  std::string set = platform::Setting("PRINTER_TIMEOUT");
  char* end = nullptr;
  double seconds = set.empty() ? 10.0 : std::strtod(set.c_str(), &end);
  if (!set.empty() && (end == set.c_str() || *end != 0 || !(seconds >= 0))) seconds = 10.0;
  if (seconds > 86400) seconds = 86400;
  return std::chrono::milliseconds(long(seconds * 1000));
}

int PortOfDevice(std::string_view name) {
  std::string lower;
  for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
  if (!lower.empty() && lower.back() == ':') lower.pop_back();
  if (lower == "lpt1" || lower == "prn") return 1;
  if (lower == "lpt2") return 2;
  if (lower == "lpt3") return 3;
  return 0;
}

uint8_t DeviceWrite(int port, uint8_t ch) {
  Port* p = PortAt(port);
  if (!p) return kTimeOut;
  if (p->width != 255 && ch >= 32 && p->column >= p->width) {
    uint8_t st = PrinterWrite(port, '\r');
    if (st & (kOutOfPaper | kIoError | kTimeOut)) return st;
    st = PrinterWrite(port, '\n');
    if (st & (kOutOfPaper | kIoError | kTimeOut)) return st;
    p->column = 0;
  }
  uint8_t st = PrinterWrite(port, ch);
  if (st & (kOutOfPaper | kIoError | kTimeOut)) return st;
  if (ch == '\r' || ch == '\n') p->column = 0;
  else if (ch >= 32) ++p->column;
  return st;
}

bool ClosePort(int port) {
  Port* p = PortAt(port);
  if (!p) return true;
  p->column = 0;
  return Disconnect(port, *p);
}

void AbandonPort(int port) {
  Port* p = PortAt(port);
  if (!p) return;
  if (p->fd >= 0) ::close(p->fd);
  p->fd = -1;
  p->held.clear();
  p->column = 0;
}

}  // namespace devices

uint8_t PrinterWrite(int port, uint8_t ch) {
  Port* p = PortAt(port);
  if (!p) return kTimeOut;
  if (uint8_t fault = faults::PrinterStatus(port)) return fault;
  if (Spooled(port)) {
    // A spooler takes the job whole: it is collected until the output ends.
    if (p->held.size() >= kMaxJob) return kFailed;
    p->held.push_back(char(ch));
    return kReady;
  }
  uint8_t status = kReady;
  if (!Connect(port, status)) return status;
  p->held.push_back(char(ch));
  if (ch == '\n' || p->held.size() >= kHoldBack) {
    uint8_t st = Send(p->fd, Translated(port, p->held));
    p->held.clear();
    if (st != kReady) return Fail(port, *p, st);
  }
  return kReady;
}

uint8_t PrinterStatus(int port) {
  Port* p = PortAt(port);
  if (!p) return kTimeOut;
  if (uint8_t fault = faults::PrinterStatus(port)) return fault;
  if (Spooled(port)) return kReady;
  if (p->fd < 0) return IdleStatus(port);
  if (!Deliver(port, *p)) return Fail(port, *p, kFailed);
  return kReady;
}

uint8_t PrinterInit(int port) {
  Port* p = PortAt(port);
  if (!p) return kTimeOut;
  p->column = 0;
  if (uint8_t fault = faults::PrinterStatus(port)) return fault;
  if (!Disconnect(port, *p)) {
    // A spooled job that did not print stays for the next init or close
    // to run again whole; a file port starts afresh.
    if (!Spooled(port)) p->held.clear();
    return kFailed;
  }
  return Spooled(port) ? kReady : IdleStatus(port);
}

void SetDeviceWidth(std::string_view device, int width) {
  int port = devices::PortOfDevice(device);
  if (port == 0) return;                                  // only the printer devices have a width here
  if (width < 1 || width > 255) platform::RaiseError(5);  // illegal function call
  PortAt(port)->width = width;
}

int DeviceWidth(std::string_view device) {
  Port* p = PortAt(devices::PortOfDevice(device));
  return p ? p->width : 0;
}

void ResetPrinters() {
  for (Port& p : Printers().ports) {
    // A job not ended is dropped with the machine's state, never printed half.
    if (p.fd >= 0) ::close(p.fd);
    p = Port{};
  }
}

}  // namespace dos
