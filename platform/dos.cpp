#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/dos_devices.h"
#include "platform/machine.h"
#include "platform/runerror.h"

namespace dos {
namespace {

struct OpenFile {
  std::string path;
  Mode mode;
  int fd = -1;
  int recordLength = 128;
  int64_t position = 0;  // sequential files
  int printerPort = 0;   // 1..3 for "lptN:" devices
  bool ended = false;    // byte 26 seen on input
};

std::map<int, OpenFile>& Files() {
  static std::map<int, OpenFile> files;
  return files;
}

struct Fault {
  Op op;
  int err;
  int skip;
  int times;
  std::string filter;
};
std::vector<Fault>& Faults() {
  static std::vector<Fault> faults;
  return faults;
}

// Fails the operation when an injected fault says so.
void Check(Op op, const std::string& path) {
  for (auto it = Faults().begin(); it != Faults().end(); ++it) {
    if (it->op != op && it->op != Op::Any) continue;
    if (!it->filter.empty() && path.find(it->filter) == std::string::npos) continue;
    if (it->skip > 0) {
      --it->skip;
      return;
    }
    int err = it->err;
    if (it->times > 0 && --it->times == 0) Faults().erase(it);
    platform::RaiseError(platform::ErrorNumberOfErrno(err));
  }
}

[[noreturn]] void RaiseErrno(int err) { platform::RaiseError(platform::ErrorNumberOfErrno(err)); }

// DOS tells a missing file (53) from a missing directory on its way (76);
// Linux says ENOENT for both.
[[noreturn]] void RaisePathErrno(int err, const std::string& path) {
  if (err == ENOENT) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      std::string dir = path.substr(0, slash);
      if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) platform::RaiseError(76);
    }
  }
  RaiseErrno(err);
}

// A DOS path (backslashes, a "C:" drive) as the Linux path.
std::string LinuxPath(std::string_view name) {
  std::string path(name);
  if (path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':'))
    path = platform::LinuxPathOf(path);
  return path;
}

OpenFile& Get(int n) {
  auto it = Files().find(n);
  if (it == Files().end()) platform::RaiseError(52);  // bad file name or number
  return it->second;
}

void FullWrite(OpenFile& f, int64_t offset, const char* buf, size_t len) {
  Check(Op::Write, f.path);
  while (len > 0) {
    ssize_t w = ::pwrite(f.fd, buf, len, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno);
    }
    buf += w;
    len -= size_t(w);
    offset += w;
  }
}

size_t FullRead(OpenFile& f, int64_t offset, char* buf, size_t len) {
  Check(Op::Read, f.path);
  size_t got = 0;
  while (got < len) {
    ssize_t r = ::pread(f.fd, buf + got, len - got, offset + int64_t(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno);
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return got;
}

bool WildMatch(const char* pat, const char* s) {
  for (; *pat; ++pat, ++s) {
    if (*pat == '*') {
      for (const char* t = s;; ++t) {
        if (WildMatch(pat + 1, t)) return true;
        if (!*t) return false;
      }
    }
    if (!*s) return false;
    if (*pat != '?' && std::tolower(static_cast<unsigned char>(*pat)) !=
                           std::tolower(static_cast<unsigned char>(*s)))
      return false;
  }
  return *s == 0;
}

// As DOS matches: "*.*" and "NAME.*" also take names without an extension.
bool DosMatch(const std::string& pat, const std::string& name) {
  if (WildMatch(pat.c_str(), name.c_str())) return true;
  if (pat.size() >= 2 && pat.compare(pat.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return WildMatch(pat.substr(0, pat.size() - 2).c_str(), name.c_str());
  return false;
}

}  // namespace

std::string ResolveName(std::string_view name) {
  std::string path = LinuxPath(name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
  // Find each part whatever its case, as DOS does; from the first part that
  // is not there at all the rest stays as written.
  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  bool searching = true;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    std::string dir = out.empty() ? "." : out;
    std::string joined = out.empty() || out.back() == '/' ? out + part : out + "/" + part;
    if (searching && part != "." && part != ".." && ::lstat(joined.c_str(), &st) != 0) {
      std::string found;
      if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
          if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
          }
        }
        ::closedir(d);
      }
      if (found.empty())
        searching = false;
      else
        joined = out.empty() || out.back() == '/' ? out + found : out + "/" + found;
    }
    out = joined;
  }
  return out;
}

void Open(std::string_view name, Mode mode, int n, int recordLength) {
  if (n < 1 || n > 255) platform::RaiseError(52);
  if (Files().count(n)) platform::RaiseError(55);  // file already open
  OpenFile f;
  f.mode = mode;
  f.recordLength = recordLength;
  f.printerPort = devices::PortOfDevice(name);
  f.path = f.printerPort ? std::string(name) : ResolveName(name);
  Check(Op::Open, f.path);
  if (f.printerPort) {
    if (mode != Mode::Output && mode != Mode::Append) platform::RaiseError(54);  // bad file mode
    Files()[n] = f;
    return;
  }
  int flags = 0;
  switch (mode) {
    case Mode::Input: flags = O_RDONLY; break;
    case Mode::Output: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::Append: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::Random:
    case Mode::Binary: flags = O_RDWR | O_CREAT; break;
    case Mode::BinaryRead: flags = O_RDONLY; break;
  }
  struct stat st;
  if (::stat(f.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) platform::RaiseError(75);
  f.fd = ::open(f.path.c_str(), flags | O_CLOEXEC, 0644);
  if (f.fd < 0) RaisePathErrno(errno, f.path);
  Files()[n] = f;
}

void Close(int n) {
  auto it = Files().find(n);
  if (it == Files().end()) return;
  OpenFile f = it->second;
  Files().erase(it);
  if (f.printerPort) {
    // The job is done when the device closes: the file is closed, the print
    // command has its input closed and has finished.
    if (!devices::ClosePort(f.printerPort)) platform::RaiseError(57);
    return;
  }
  if (f.fd >= 0) {
    Check(Op::Close, f.path);
    if (::close(f.fd) != 0 && errno != EINTR) RaiseErrno(errno);
  }
}

void CloseAll() {
  while (!Files().empty()) {
    OpenFile f = Files().begin()->second;
    Files().erase(Files().begin());
    if (f.fd >= 0) ::close(f.fd);
    if (f.printerPort) devices::ClosePort(f.printerPort);
  }
}

bool IsOpen(int n) { return Files().count(n) != 0; }
int RecordLength(int n) { return Get(n).recordLength; }

void GetRecord(int n, int64_t record, char* buffer) {
  OpenFile& f = Get(n);
  if (record < 1) platform::RaiseError(63);  // bad record number
  size_t len = size_t(f.recordLength);
  size_t got = FullRead(f, (record - 1) * len, buffer, len);
  std::memset(buffer + got, ' ', len - got);
}

void PutRecord(int n, int64_t record, const char* buffer) {
  OpenFile& f = Get(n);
  if (record < 1) platform::RaiseError(63);
  FullWrite(f, (record - 1) * f.recordLength, buffer, size_t(f.recordLength));
}

void ReadAt(int n, int64_t offset, char* buffer, size_t length) {
  OpenFile& f = Get(n);
  if (FullRead(f, offset, buffer, length) < length) platform::RaiseError(62);  // input past end
}

void WriteAt(int n, int64_t offset, const char* buffer, size_t length) {
  FullWrite(Get(n), offset, buffer, length);
}

int64_t Length(int n) {
  OpenFile& f = Get(n);
  if (f.fd < 0) return 0;
  Check(Op::Length, f.path);
  struct stat st;
  if (::fstat(f.fd, &st) != 0) RaiseErrno(errno);
  return st.st_size;
}

int ReadByte(int n) {
  OpenFile& f = Get(n);
  if (f.ended) return -1;
  char c;
  if (FullRead(f, f.position, &c, 1) == 0) return -1;
  if (c == 26) {
    f.ended = true;
    return -1;
  }
  ++f.position;
  return static_cast<unsigned char>(c);
}

bool AtEnd(int n) {
  OpenFile& f = Get(n);
  if (f.ended) return true;
  char c;
  if (FullRead(f, f.position, &c, 1) == 0) return true;
  return c == 26;
}

void Write(int n, std::string_view bytes) {
  OpenFile& f = Get(n);
  if (f.printerPort) {
    for (unsigned char c : bytes) {
      uint8_t status = devices::DeviceWrite(f.printerPort, c);
      if (status & 0x20) platform::RaiseError(27);
      if (status & 0x08) platform::RaiseError(57);
      if (status & 0x01) platform::RaiseError(24);
    }
    return;
  }
  if (f.mode == Mode::Append) {
    Check(Op::Write, f.path);
    const char* p = bytes.data();
    size_t len = bytes.size();
    while (len > 0) {
      ssize_t w = ::write(f.fd, p, len);
      if (w < 0) {
        if (errno == EINTR) continue;
        RaiseErrno(errno);
      }
      p += w;
      len -= size_t(w);
    }
    return;
  }
  FullWrite(f, f.position, bytes.data(), bytes.size());
  f.position += int64_t(bytes.size());
}

void Commit(int n) {
  OpenFile& f = Get(n);
  if (f.fd < 0) return;
  Check(Op::Commit, f.path);
  if (::fsync(f.fd) != 0) RaiseErrno(errno);
}

void Kill(std::string_view name) {
  std::string path = ResolveName(name);
  Check(Op::Delete, path);
  if (::unlink(path.c_str()) != 0) RaisePathErrno(errno, path);
}

void Rename(std::string_view from, std::string_view to) {
  std::string a = ResolveName(from), b = ResolveName(to);
  Check(Op::Rename, a);
  if (::rename(a.c_str(), b.c_str()) != 0) {
    int err = errno;
    struct stat st;
    if (err == ENOENT && ::lstat(a.c_str(), &st) == 0) RaisePathErrno(err, b);
    RaisePathErrno(err, a);
  }
}

bool FindFirst(std::string_view spec, uint8_t attrMask, DirEntry* found) {
  std::string path = LinuxPath(spec);
  size_t slash = path.rfind('/');
  std::string dir =
      slash == std::string::npos ? "." : ResolveName(path.substr(0, slash == 0 ? 1 : slash));
  std::string pat = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pat.empty()) return false;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    std::string nm = e->d_name;
    if (nm == "." || nm == "..") continue;
    if (!DosMatch(pat, nm)) continue;
    struct stat st;
    std::string full = dir + "/" + nm;
    if (::stat(full.c_str(), &st) != 0) continue;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
    else if (!S_ISREG(st.st_mode)) attr |= kAttrSystem;
    else attr |= kAttrArchive;
    if (nm[0] == '.') attr |= kAttrHidden;
    if ((st.st_mode & 0222) == 0 && !S_ISDIR(st.st_mode)) attr |= kAttrReadOnly;
    uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if ((special & ~attrMask) != 0) continue;
    if (found) {
      found->name = nm;
      found->attr = attr;
      found->size = st.st_size;
    }
    ok = true;
    break;
  }
  ::closedir(d);
  return ok;
}

void InjectFault(Op op, int err, int skip, int times, std::string_view nameFilter) {
  Faults().push_back(Fault{op, err, skip, times, std::string(nameFilter)});
}
void ClearFaults() { Faults().clear(); }

}  // namespace dos
