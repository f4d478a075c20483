// SPDX-License-Identifier: GPL-3.0-or-later
// Programs run under strace, for crash tests of the built programs: killed
// at the n-th call of one system call (strace's fault injection), or with
// their file system calls recorded, so that the disk a power cut would leave
// at any point of the run can be rebuilt on a copy of the folder.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs strace with straceArgs on argv in dir (its standard streams on
// /dev/null); the status as waitpid gives it.
inline int RunStrace(const std::string& dir, const std::vector<std::string>& straceArgs,
                     const std::vector<std::string>& argv, const Environment& env = {}) {
  std::vector<std::string> all = {"strace"};
  all.insert(all.end(), straceArgs.begin(), straceArgs.end());
  all.push_back("--");
  all.insert(all.end(), argv.begin(), argv.end());
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    // The leak checker of a sanitizer build stops a traced program.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    std::vector<char*> args;
    for (std::string& a : all) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp("strace", args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// strace is there and may trace (a container can forbid ptrace).
inline bool StraceWorks() {
  static const int works = [] {
    const int status = RunStrace("/", {"-o", "/dev/null"}, {"true"});
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
  }();
  return works == 1;
}

enum class Ended { Killed, Finished, Failed };

// Runs argv in dir and kills it with SIGKILL as it makes its n-th call (from
// 1) of syscall, before the call has any effect.
inline Ended KillAtCall(const std::string& dir, const std::string& syscall, int n,
                        const std::vector<std::string>& argv, const Environment& env = {}) {
  const int status = RunStrace(dir,
                               {"-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                                "inject=" + syscall + ":signal=KILL:when=" + std::to_string(n)},
                               argv, env);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Ended::Killed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ended::Finished : Ended::Failed;
}

// The file system calls of one run of a program in a folder, and the disk
// they leave after any number of them: either as the program saw it (every
// call done), or as a power cut leaves it at the worst, where only what an
// fsync made durable is there: a file's bytes once the file was synced,
// names (created, renamed, removed) once their folder was.
class WriteLog {
 public:
  // Records argv run in dir, the trace written to log (outside dir); the
  // folder is left as the run leaves it, its starting contents are kept
  // here. False when the run did not end with status 0.
  bool Record(const std::string& dir, const std::string& log, const std::vector<std::string>& argv,
              const Environment& env = {}) {
    start_.clear();
    calls_.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.is_regular_file()) start_[entry.path().filename().string()] = Read(entry.path().string());
    const int status = RunStrace(
        dir,
        {"-o", log, "-xx", "-s", "100000000", "-e",
         "trace=open,openat,creat,write,pwrite64,pwritev,pwritev2,lseek,ftruncate,rename,renameat,renameat2,"
         "link,linkat,unlink,unlinkat,fsync,fdatasync,close"},
        argv, env);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) Parse(line);
    std::filesystem::remove(log);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  size_t Calls() const { return calls_.size(); }
  // Writes into the empty folder to the disk after the first k calls.
  void Replay(size_t k, bool durableOnly, const std::string& to) const {
    Disk disk;
    int next = 0;
    for (const auto& [name, bytes] : start_) {
      disk.inodes[next] = {bytes, bytes};
      disk.live[name] = disk.durable[name] = next++;
    }
    for (size_t i = 0; i < k && i < calls_.size(); ++i) Apply(calls_[i], disk, next);
    for (const auto& [name, inode] : durableOnly ? disk.durable : disk.live) {
      const Inode& in = disk.inodes.at(inode);
      std::ofstream(to + "/" + name, std::ios::binary) << (durableOnly ? in.synced : in.bytes);
    }
  }

 private:
  struct Call {
    std::string name;
    std::vector<std::string> strings;  // the quoted arguments, decoded
    std::vector<int64_t> numbers;      // the other arguments that are numbers
    std::string flags;                 // the whole argument text, for open's flags
    int64_t result = -1;
  };
  struct Inode {
    std::string bytes, synced;
  };
  struct Handle {
    int inode = -1;  // -1: the folder
    int64_t offset = 0;
  };
  struct Disk {
    std::map<int, Inode> inodes;
    std::map<std::string, int> live, durable;
    std::map<int64_t, Handle> fds;
  };

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A name inside the folder, or "" for anything else.
  static std::string Local(std::string name) {
    while (name.rfind("./", 0) == 0) name = name.substr(2);
    return name.find('/') == std::string::npos ? name : "";
  }

  void Parse(const std::string& line) {
    // name(arguments)<blanks to a column> = result
    const size_t open = line.find('(');
    const size_t eq = line.rfind(" = ");
    const size_t close = eq == std::string::npos ? eq : line.rfind(')', eq);
    if (open == std::string::npos || close == std::string::npos || close < open || line[0] == '+' || line[0] == '-')
      return;
    Call c;
    c.name = line.substr(0, open);
    c.result = std::strtoll(line.c_str() + eq + 3, nullptr, 10);
    if (c.result < 0) return;  // failed calls change nothing
    const std::string args = line.substr(open + 1, close - open - 1);
    c.flags = args;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == '"') {
        std::string s;
        for (++i; i < args.size() && args[i] != '"'; ++i) {
          if (args[i] == '\\' && i + 3 < args.size() && args[i + 1] == 'x') {
            s += char(std::strtol(args.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
          } else if (args[i] == '\\' && i + 1 < args.size()) {
            s += args[++i];
          } else {
            s += args[i];
          }
        }
        c.strings.push_back(s);
      } else if ((i == 0 || args[i - 1] == ' ' || args[i - 1] == '(' || args[i - 1] == '=') &&
                 (std::isdigit(static_cast<unsigned char>(args[i])) != 0)) {
        char* end = nullptr;
        c.numbers.push_back(std::strtoll(args.c_str() + i, &end, 10));
        i = size_t(end - args.c_str()) - 1;
      }
    }
    calls_.push_back(c);
  }

  static void Put(Inode& in, int64_t at, const std::string& bytes) {
    if (in.bytes.size() < size_t(at) + bytes.size()) in.bytes.resize(size_t(at) + bytes.size(), '\0');
    in.bytes.replace(size_t(at), bytes.size(), bytes);
  }

  static void Apply(const Call& c, Disk& d, int& next) {
    auto handle = [&](int64_t fd) -> Handle* {
      auto it = d.fds.find(fd);
      return it == d.fds.end() ? nullptr : &it->second;
    };
    const std::string& n = c.name;
    if (n == "open" || n == "openat" || n == "creat") {
      const std::string path = c.strings.empty() ? "" : c.strings[0];
      if (path == "." || c.flags.find("O_DIRECTORY") != std::string::npos) {
        if (path == ".") d.fds[c.result] = Handle{-1, 0};
        return;
      }
      const std::string name = Local(path);
      if (name.empty()) return;
      auto it = d.live.find(name);
      int inode;
      if (it != d.live.end()) {
        inode = it->second;
        if (c.flags.find("O_TRUNC") != std::string::npos || n == "creat") d.inodes[inode].bytes.clear();
      } else {
        inode = next++;
        d.inodes[inode] = {};
        d.live[name] = inode;
      }
      d.fds[c.result] = Handle{inode, 0};
    } else if (n == "close") {
      if (!c.numbers.empty()) d.fds.erase(c.numbers[0]);
    } else if (n == "write" || n == "pwrite64" || n == "pwritev" || n == "pwritev2") {
      Handle* h = c.numbers.empty() ? nullptr : handle(c.numbers[0]);
      if (h == nullptr || h->inode < 0) return;
      std::string bytes;
      for (const std::string& s : c.strings) bytes += s;
      bytes.resize(size_t(c.result));
      const bool at = n != "write";
      // pwrite64(fd, buf, count, offset), pwritev(fd, [...], count, offset[, flags])
      int64_t offset = h->offset;
      if (at) offset = n == "pwritev2" ? c.numbers[c.numbers.size() - 2] : c.numbers.back();
      Put(d.inodes[h->inode], offset, bytes);
      if (!at) h->offset += c.result;
    } else if (n == "lseek") {
      Handle* h = c.numbers.empty() ? nullptr : handle(c.numbers[0]);
      if (h != nullptr) h->offset = c.result;
    } else if (n == "ftruncate") {
      Handle* h = c.numbers.empty() ? nullptr : handle(c.numbers[0]);
      if (h != nullptr && h->inode >= 0 && c.numbers.size() > 1)
        d.inodes[h->inode].bytes.resize(size_t(c.numbers[1]), '\0');
    } else if (n == "rename" || n == "renameat" || n == "renameat2") {
      if (c.strings.size() < 2) return;
      const std::string from = Local(c.strings[0]), to = Local(c.strings[1]);
      auto it = d.live.find(from);
      if (from.empty() || to.empty() || it == d.live.end()) return;
      d.live[to] = it->second;
      d.live.erase(from);
    } else if (n == "link" || n == "linkat") {
      // A second name of the same file.
      if (c.strings.size() < 2) return;
      const std::string from = Local(c.strings[0]), to = Local(c.strings[1]);
      auto it = d.live.find(from);
      if (from.empty() || to.empty() || it == d.live.end()) return;
      d.live[to] = it->second;
    } else if (n == "unlink" || n == "unlinkat") {
      if (!c.strings.empty()) d.live.erase(Local(c.strings[0]));
    } else if (n == "fsync" || n == "fdatasync") {
      Handle* h = c.numbers.empty() ? nullptr : handle(c.numbers[0]);
      if (h == nullptr) return;
      if (h->inode < 0) d.durable = d.live;
      else d.inodes[h->inode].synced = d.inodes[h->inode].bytes;
    }
  }

  std::map<std::string, std::string> start_;
  std::vector<Call> calls_;
};

}  // namespace testsupport
