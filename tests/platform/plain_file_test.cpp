// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's own small files: read up to a bound (files under /proc say
// they are empty and are not), written whole over what was there.
#include "platform/os/plain_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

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

// A pipe takes a large write in parts: every byte arrives, in order; with
// the reader gone the write fails with its reason instead of ending quietly.
TEST(PlainFile, WriteAllWritesEveryByteOrSaysWhyNot) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string sent(300000, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = char(i * 7 % 251);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  });
  EXPECT_EQ(platform::WriteAll(fds[1], sent.data(), sent.size()), 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, sent);

  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  EXPECT_EQ(platform::WriteAll(fds[1], "x", 1), EPIPE);
  ::sigaction(SIGPIPE, &before, nullptr);
  ::close(fds[1]);
}
