// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/settings.h"

#include <cstdlib>

namespace platform {

std::string Setting(const char* name) {
  std::string var = std::string("MERIDAN_") + name;
  const char* v = std::getenv(var.c_str());
  return v ? std::string(v) : std::string();
}

std::string DosPathOf(const std::string& linuxPath) {
  std::string p = "C:" + linuxPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::string LinuxPathOf(const std::string& dosPath) {
  std::string p = dosPath;
  if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace platform
