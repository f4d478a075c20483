// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh empty directory for one test, removed after it. Normally it is
// the current directory while the test runs (the programs use names
// relative to it); tests that start programs in it can leave the current
// directory alone.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace testsupport {

class ScratchDir {
 public:
  enum Where { kEnter, kStayOutside };

  explicit ScratchDir(Where where = kEnter) {
    char pattern[] = "/tmp/mrdn-test-XXXXXX";
    // Without the folder a test would work on whatever directory it was
    // started in: stop it here instead.
    if (::mkdtemp(pattern) == nullptr)
      throw std::system_error(errno, std::generic_category(), "no scratch folder under /tmp");
    path_ = pattern;
    if (where == kEnter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!old_.empty()) std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // A name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::filesystem::path old_;
};

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  std::string bytes(size_t(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

inline bool Exists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace testsupport
