// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's own small files: read up to a bound (files under /proc say
// they are empty and are not), written whole over what was there.
#include "platform/os/plain_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_dir.h"

using namespace testsupport;

TEST(PlainFile, ReadsUpToItsBoundAndWritesTheFileWhole) {
  ScratchDir dir;
  std::string bytes = "left over";
  EXPECT_FALSE(platform::ReadPlainFile("missing", 100, bytes));
  EXPECT_EQ(bytes, "");

  ASSERT_TRUE(platform::WritePlainFile("f", std::string(20000, 'a')));
  ASSERT_TRUE(platform::WritePlainFile("f", std::string("short\0one", 9)));  // nothing of the longer stays
  ASSERT_TRUE(platform::ReadPlainFile("f", 100, bytes));
  EXPECT_EQ(bytes, std::string("short\0one", 9));
  ASSERT_TRUE(platform::ReadPlainFile("f", 5, bytes));
  EXPECT_EQ(bytes, "short");

  ASSERT_TRUE(platform::WritePlainFile("big", std::string(100000, 'b')));
  ASSERT_TRUE(platform::ReadPlainFile("big", 1 << 20, bytes));
  EXPECT_EQ(bytes, std::string(100000, 'b'));

  ASSERT_TRUE(platform::ReadPlainFile("/proc/self/status", 65536, bytes));
  EXPECT_NE(bytes.find("Pid:"), std::string::npos);
  EXPECT_FALSE(platform::WritePlainFile("no-such-folder/f", "x"));
}
