// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's settings and the paths it hands between the programs and
// this system: read by every layer of the platform, so they sit below all.
#pragma once

#include <string>

namespace platform {

// Machine settings ("hardware set-up") from MERIDAN_... variables; only
// the platform reads them.
std::string Setting(const char* name);  // "" when unset; name without the prefix

// The executable's Linux path turned into the DOS form ("C:" + path with
// backslashes), as the terminal and headless front ends hand it over.
std::string DosPathOf(const std::string& linuxPath);
// The Linux path behind a DOS path made by DosPathOf (strips "C:").
std::string LinuxPathOf(const std::string& dosPath);

}  // namespace platform
