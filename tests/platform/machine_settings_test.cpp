// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own path in the environment block, and free memory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/machine/machine.h"
#include "platform/os/settings.h"

using namespace platform;

namespace {

// Reads the own path the way a DOS program does: PSP from function 62h,
// environment segment at PSP:2Ch, the path after the double zero and the
// string count word.
std::string OwnPathFromEnvironment() {
  Regs r;
  r.ax = 0x6200;
  Int21(r);
  uint16_t env = PeekW(r.bx, 0x2C);
  uint16_t off = 0;
  while (!(PeekB(env, off) == 0 && PeekB(env, uint16_t(off + 1)) == 0)) ++off;
  off = uint16_t(off + 2);
  EXPECT_EQ(PeekW(env, off), 1);  // one string follows
  off = uint16_t(off + 2);
  std::string path;
  while (uint8_t c = PeekB(env, off++)) path += char(c);
  return path;
}

}  // namespace

TEST(OwnPath, EnvironmentBlockCarriesThePath) {
  ResetMachine();
  EXPECT_EQ(OwnPathFromEnvironment().substr(1, 2), ":\\");
  const char* paths[] = {"C:\\MERIDAN\\MRDN_E02.EXE", "C:\\A\\B\\C\\DEEP\\MRDN_E01.EXE", "C:\\X"};
  for (const char* p : paths) {
    SetOwnPath(p);
    EXPECT_EQ(OwnPathFromEnvironment(), p);
  }
  // A path given by a front end for the executable.
  SetOwnPath(DosPathOf("/usr/local/meridan/MRDN_E02"));
  EXPECT_EQ(OwnPathFromEnvironment(), "C:\\usr\\local\\meridan\\MRDN_E02");
  EXPECT_EQ(LinuxPathOf(OwnPathFromEnvironment()), "/usr/local/meridan/MRDN_E02");
  // A shorter path after a longer one leaves nothing of the longer behind.
  SetOwnPath("C:\\A\\B\\C\\DEEP\\MRDN_E01.EXE");
  SetOwnPath("C:\\Q.EXE");
  EXPECT_EQ(OwnPathFromEnvironment(), "C:\\Q.EXE");
}

TEST(FreeMemory, SettingGivesTheFigure) {
  ::setenv("MERIDAN_FREEMEM", "146000", 1);
  EXPECT_EQ(FreeMemory(), 146000);
  ::setenv("MERIDAN_FREEMEM", "0", 1);
  EXPECT_EQ(FreeMemory(), 0);
  ::unsetenv("MERIDAN_FREEMEM");
  // The machine's own figure: what the system calls available.
  long long kb = 0;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
    std::fclose(f);
  }
  ASSERT_GT(kb, 0);
  EXPECT_NEAR(double(FreeMemory()), double(kb) * 1024, double(kb) * 1024 / 4);
}
