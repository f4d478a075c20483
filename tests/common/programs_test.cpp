// SPDX-License-Identifier: GPL-3.0-or-later
// The built programs, run as a user would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs a shell command line; stdout is captured, stderr joins it.
Outcome Shell(const std::string& command) {
  Outcome o;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return o;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  int st = ::pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

const std::string kBin = MRDN_BIN_DIR;

}  // namespace

TEST(Programs, StartedAloneInTheirFolderTheyPrintTheIdentificationLine) {
  const struct {
    const char* program;
    const char* line;
  } cases[] = {
      {"MRDN_E01", "MRDN_E01 V.1.00  works via MERIDAN.EXE as menu-option: Users manual\n"},
      {"MRDN_E02", "MRDN_E02 V.1.00  works via MERIDAN.EXE as menu-option: Prefix list editor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    ASSERT_TRUE(std::filesystem::exists(kBin + "/" + c.program));
    ASSERT_FALSE(std::filesystem::exists(kBin + "/$"));
    Outcome o = Shell("cd '" + kBin + "' && MERIDAN_FRONTEND=headless ./" + c.program + " </dev/null");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.line);
  }
}

class ProgramsInScratch : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  Outcome Run(const std::string& program) {
    return Shell("cd '" + dir_ + "' && MERIDAN_FRONTEND=headless '" + kBin + "/" + program + "' </dev/null");
  }
  testsupport::ScratchDir scratch_{testsupport::ScratchDir::kStayOutside};
  const std::string& dir_ = scratch_.path();
};

TEST_F(ProgramsInScratch, HostStartedTheyTakeTheHandOverFileAndPrintNothing) {
  for (const char* program : {"MRDN_E01", "MRDN_E02"}) {
    SCOPED_TRACE(program);
    Write("$", "\"C:\\NOWHERE\\MERIDAN.DAT\",128,0,6,1\r\n");
    Outcome o = Run(program);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/$"));
  }
}

TEST_F(ProgramsInScratch, ElsewhereWithoutHandOverTheyEndWithOnePlainErrorLine) {
  Outcome o = Run("MRDN_E02");
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.out.find("53"), std::string::npos) << o.out;
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
}

TEST_F(ProgramsInScratch, BadHandOverEndsWithOnePlainErrorLineAndAFailureStatus) {
  for (const char* text : {"x,1,0,1\r\n", "x,1,zero,1,2\r\n", "x,1,0,9,2\r\n"}) {
    SCOPED_TRACE(text);
    Write("$", text);
    Outcome o = Run("MRDN_E02");
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "nothing drawn";
  }
}
