// SPDX-License-Identifier: GPL-3.0-or-later
// meridan start on what a user gives it: a row the option's menus do not
// fit under is refused as a title is, and a hand-over file that cannot be
// written (a full disk) is one line and no start.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The launcher run here, without a terminal.
int Meridan(const std::vector<std::string>& args, std::string& out, rlim_t fileLimit = RLIM_INFINITY) {
  testsupport::ChildSetting setting;
  setting.fileLimit = fileLimit;
  setting.environment = {{"MERIDAN_FRONTEND", "headless"}};
  return testsupport::RunBuiltProgram("meridan", args, out, setting);
}

class Start : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_EQ(Meridan({"setup", "--call", "PA3XYZ", "--locator", "JO22FD"}, out), 0) << out;
  }
  testsupport::ScratchDir scratch_;
};

}  // namespace

TEST_F(Start, RefusesARowTheOptionsMenusDoNotFitUnder) {
  std::string out;
  for (const char* program : {"MRDN_E01", "MRDN_E02"}) {
    for (const char* row : {"0", "-5", "23", "30"}) {
      SCOPED_TRACE(std::string(program) + " --row " + row);
      EXPECT_EQ(Meridan({"start", program, "--row", row}, out), 2);
      EXPECT_EQ(out, std::string("meridan start: there is no row ") + row + " for the menus of " + program +
                         "; the rows are 1 to 22\n");
      EXPECT_FALSE(fs::exists("$"));
    }
    for (const char* row : {"1", "22"}) {
      SCOPED_TRACE(std::string(program) + " --row " + row);
      EXPECT_EQ(Meridan({"start", program, "--row", row, "--title", "7"}, out), 0) << out;
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(Start, AHandOverFileThatCannotBeWrittenIsOneLineAndNoStart) {
  std::string out;
  for (const char* program : {"MRDN_E01", "MRDN_E02"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(Meridan({"start", program}, out, 0), 1);
    EXPECT_EQ(out, "meridan start: cannot write the hand-over file \"$\" in " + fs::current_path().string() + ": " +
                       std::strerror(EFBIG) + "\n");
    EXPECT_FALSE(fs::exists("$"));
  }
}
