// Printer ports LPT1..LPT3 behind the BIOS printer service. Where a port
// goes is the machine's set-up (MERIDAN_LPTn): nothing (no printer, every
// character times out), a file the printout is appended to, or a command
// ("|lp") that gets the printout on its standard input.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos.h"
#include "platform/dos_devices.h"
#include "platform/machine.h"
#include "platform/runerror.h"

namespace dos {
namespace {

using namespace devices;

constexpr uint8_t kReady = kSelected | kNotBusy;      // 90h
constexpr uint8_t kFailed = kSelected | kIoError;     // 18h
// Bytes held back before they go to the file or the pipe: a line at a time,
// so that a failure shows on the line being printed.
constexpr size_t kHoldBack = 4096;

struct Port {
  int fd = -1;        // open file or write end of the pipe
  pid_t child = -1;   // the print command
  bool childDone = false;
  int childStatus = 0;
  std::string held;   // characters not yet delivered
  int width = 80;     // device width; 255 = no automatic line breaks
  int column = 0;     // characters on the current line (for the width)
  uint8_t fault = 0;  // tests: the status every call answers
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

std::string SettingOf(int port) {
  const char* names[] = {"LPT1", "LPT2", "LPT3"};
  return platform::Setting(names[port - 1]);
}

// Writes to a pipe whose reader may be gone without the process being
// killed by SIGPIPE: the signal is held while writing and a pending one
// that this write caused is taken away.
bool WriteAll(int fd, const char* p, size_t len) {
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  bool ok = true;
  while (len > 0) {
    ssize_t w = ::write(fd, p, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && !wasPending) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
      }
      ok = false;
      break;
    }
    p += w;
    len -= size_t(w);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

bool StartCommand(Port& p, const std::string& command) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The command's own messages ("request id is ...") must not land on
    // the program's screen.
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(fds[0], 0);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  p.fd = fds[1];
  p.child = pid;
  p.childDone = false;
  p.childStatus = 0;
  return true;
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

// Opens the port's file or starts its command. Returns the status when that
// is not possible.
bool Connect(int port, uint8_t& status) {
  Port& p = *PortAt(port);
  if (p.fd >= 0) return true;
  std::string where = SettingOf(port);
  if (where.empty()) {
    status = kTimeOut;
    return false;
  }
  if (where[0] == '|') {
    if (!StartCommand(p, where.substr(1))) {
      status = kFailed;
      return false;
    }
    return true;
  }
  p.fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (p.fd < 0) {
    status = kFailed;
    return false;
  }
  return true;
}

// The print command has ended (while it should still be reading).
bool CommandGone(Port& p) {
  if (p.child < 0) return false;
  if (p.childDone) return true;
  int st = 0;
  if (::waitpid(p.child, &st, WNOHANG) == p.child) {
    p.childDone = true;
    p.childStatus = st;
    return true;
  }
  return false;
}

bool Deliver(Port& p) {
  bool ok = p.held.empty() || WriteAll(p.fd, p.held.data(), p.held.size());
  p.held.clear();
  return ok;
}

// Closes the connection; true when everything went out and a print
// command finished well.
bool Disconnect(Port& p) {
  bool ok = true;
  if (p.fd >= 0) {
    ok = Deliver(p);
    if (::close(p.fd) != 0 && errno != EINTR) ok = false;
    p.fd = -1;
  }
  p.held.clear();
  if (p.child >= 0) {
    if (!p.childDone) {
      int st = 0;
      while (::waitpid(p.child, &st, 0) < 0 && errno == EINTR) {
      }
      p.childStatus = st;
    }
    if (!WIFEXITED(p.childStatus) || WEXITSTATUS(p.childStatus) != 0) ok = false;
    p.child = -1;
    p.childDone = false;
  }
  return ok;
}

// A failed port gives up its connection so that a retry (the printer
// switched on, the command repaired) starts it afresh.
uint8_t Fail(Port& p) {
  p.held.clear();
  Disconnect(p);
  return kFailed;
}

}  // namespace

namespace devices {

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
  if (ch == '\r' || ch == '\n')
    p->column = 0;
  else if (ch >= 32)
    ++p->column;
  return st;
}

bool ClosePort(int port) {
  Port* p = PortAt(port);
  if (!p) return true;
  p->column = 0;
  return Disconnect(*p);
}

}  // namespace devices

uint8_t PrinterWrite(int port, uint8_t ch) {
  Port* p = PortAt(port);
  if (!p) return kTimeOut;
  if (p->fault) return p->fault;
  uint8_t status = kReady;
  if (!Connect(port, status)) return status;
  if (CommandGone(*p)) return Fail(*p);
  p->held.push_back(char(ch));
  if (ch == '\n' || p->held.size() >= kHoldBack) {
    if (!Deliver(*p)) return Fail(*p);
  }
  return kReady;
}

uint8_t PrinterStatus(int port) {
  Port* p = PortAt(port);
  if (!p) return kTimeOut;
  if (p->fault) return p->fault;
  if (p->fd < 0) return IdleStatus(port);
  if (CommandGone(*p) || !Deliver(*p)) return Fail(*p);
  return kReady;
}

void PrinterInit(int port) {
  Port* p = PortAt(port);
  if (!p) return;
  Disconnect(*p);
  p->column = 0;
}

void SetDeviceWidth(std::string_view device, int width) {
  int port = devices::PortOfDevice(device);
  if (port == 0) return;  // only the printer devices have a width here
  if (width < 1 || width > 255) platform::RaiseError(5);  // illegal function call
  PortAt(port)->width = width;
}

int DeviceWidth(std::string_view device) {
  Port* p = PortAt(devices::PortOfDevice(device));
  return p ? p->width : 0;
}

void SetPrinterFault(int port, uint8_t status) {
  if (Port* p = PortAt(port)) p->fault = status;
}

void ResetPrinters() {
  for (Port& p : Printers().ports) {
    Disconnect(p);
    p = Port{};
  }
}

}  // namespace dos
