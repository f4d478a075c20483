// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch folder for fuzz targets that work on files: made once per
// process, in memory where there is such a file system (no disk flush per
// run), removed with its files at exit.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    char shm[] = "/dev/shm/mrdn-fuzz-XXXXXX";
    char tmp[] = "/tmp/mrdn-fuzz-XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (made == nullptr) made = ::mkdtemp(tmp);
    if (made == nullptr) std::abort();
    static std::string path = made;
    std::atexit([] {
      if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
          if (e->d_name[0] != '.') ::unlink((path + "/" + e->d_name).c_str());
        ::closedir(d);
      }
      ::rmdir(path.c_str());
    });
    return path;
  }();
  return dir;
}

// Makes the scratch folder the current directory (once).
inline void EnterScratch() {
  static const bool done = ::chdir(ScratchDir().c_str()) == 0;
  if (!done) std::abort();
}

// Writes bytes as the whole file at path.
inline void PutFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += size_t(n);
  }
  ::close(fd);
}

// For targets that change the current directory: called from
// LLVMFuzzerInitialize, turns the corpus folders and files on the command
// line into absolute paths and, unless one is given, puts libFuzzer's
// crash files in the directory the run started in (not in the scratch
// folder, which goes at exit).
inline void KeepPathsAcrossChdir(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return;
  bool artifacts = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (a.compare(0, 17, "-artifact_prefix=") == 0) artifacts = true;
    if (i > 0 && !a.empty() && a[0] != '-' && a[0] != '/') a = std::string(cwd) + "/" + a;
    args.push_back(a);
  }
  if (!artifacts) args.push_back(std::string("-artifact_prefix=") + cwd + "/");
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = int(args.size());
  *argv = pointers.data();
}

}  // namespace fuzzsupport
