// SPDX-License-Identifier: GPL-3.0-or-later
// The built editor ended every way a user can end it, through a real
// pseudo-terminal or headless: what the user saved is on disk, and no
// scratch copy is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/record_image.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kEditor = std::string(MRDN_BIN_DIR) + "/MRDN_E02";

std::string Rec(const std::string& prefix, const std::string& country, const std::string& locator) {
  return testsupport::RecordImage(prefix, country, "EU-14", "28", "", "", locator);
}

const std::string kDL = Rec("DL", "Fed. Rep. of Germany", "JO31");
const std::string kSaved = Rec("DL", "NEWLAND", "JO31");
const std::string kOthers = Rec("G", "England", "IO91") + Rec("F", "France", "JN18");

void HandOver() { WriteFile("$", "\"C:\\NOWHERE\\MERIDAN.DAT\",128,0,6,1\r\n"); }

// The editor on a fresh pseudo-terminal, as a person starts it.
class OnTerminal {
 public:
  OnTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    std::string slave = ::ptsname(master_);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &ws);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      int fd = ::open(slave.c_str(), O_RDWR);
      ::ioctl(fd, TIOCSCTTY, 0);
      for (int i = 0; i < 3; ++i) ::dup2(fd, i);
      ::setenv("TERM", "xterm-256color", 1);
      ::unsetenv("MERIDAN_FRONTEND");
      ::execl(kEditor.c_str(), "MRDN_E02", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  // Sends keys, then waits until the screen shows the given text.
  void Keys(const std::string& bytes, const std::string& shown) {
    Send(bytes);
    if (!Until([&] { return Shows(shown); }))
      ADD_FAILURE() << "no \"" << shown << "\" after " << testing::PrintToString(bytes) << ":\n" << emu_.Text();
  }
  void Send(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
  bool Shows(const std::string& text) const { return emu_.Text().find(text) != std::string::npos; }
  // Takes in what the editor writes until done() holds (true) or ten
  // seconds pass (false): a loaded machine is slow, never wrong.
  bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Take(5);
    }
    return true;
  }
  // Reads what has come within ms into the emulator.
  void Take(int ms) {
    char buf[8192];
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) emu_.Feed(std::string(buf, size_t(n)));
  }
  pid_t Pid() const { return pid_; }
  // The signal that ended it (0 when it exited).
  int End() {
    int st = 0;
    for (;;) {
      Take(10);
      if (::waitpid(pid_, &st, WNOHANG) == pid_) break;
    }
    ended_ = true;
    return WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termtest::Emulator emu_;
};

// Create Searchfile, then Edit: DL, its Country changed, F2 ("Save"); each
// key waits for the screen it leads to.
struct Step {
  const char* keys;
  const char* shown;
};
const Step kSaveOnTerminal[] = {
    {"C", "Cont.? (y/N)"},
    {"y", "Press any key..."},
    {" ", "Edit Prefix data"},
    {"E", "Letter (Number) + ENTER = Search"},
    {"dl\r", "Fed. Rep. of Germany"},
    {"\x19NEWLAND", "Country : NEWLAND "},
};
const char* const kF2 = "\x1bOQ";
const char* kSaveHeadless = "\"C\" \"y\" Space \"E\" \"dl\" Enter Ctrl+Y \"NEWLAND\" F2";

TEST(WaysOut, ARecordSavedWithF2IsOnDiskHoweverTheEditorEnds) {
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    testsupport::ScratchDir dir;
    WriteFile("meridan.prf", kDL + kOthers);
    HandOver();
    OnTerminal editor;
    ASSERT_TRUE(editor.Until([&] { return editor.Shows("Create Searchfile"); }));
    for (const Step& step : kSaveOnTerminal) editor.Keys(step.keys, step.shown);
    // F2 changes nothing on the screen: the record on disk is what it waits for.
    editor.Send(kF2);
    EXPECT_TRUE(editor.Until([] { return ReadFile("meridan.prf") == kSaved + kOthers; }));
    ::kill(editor.Pid(), sig);
    EXPECT_EQ(editor.End(), sig);
    EXPECT_EQ(ReadFile("meridan.prf"), kSaved + kOthers);
  }
}

TEST(WaysOut, ARecordSavedWithF2IsOnDiskWhenTheKeyScriptRunsOut) {
  testsupport::ScratchDir dir;
  WriteFile("meridan.prf", kDL + kOthers);
  HandOver();
  const std::string command =
      "MERIDAN_FRONTEND=headless MERIDAN_KEYS='" + std::string(kSaveHeadless) + "' '" + kEditor + "' </dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), kSaved + kOthers);
}

// A sort ended by a signal leaves the old file or the sorted one, whole,
// and no scratch copy.
TEST(WaysOut, ASortEndedByASignalLeavesNoScratchCopy) {
  std::string records;
  unsigned x = 7;
  for (int i = 0; i < 60000; ++i) {
    x = x * 1103515245u + 12345u;
    std::string country = "C" + std::to_string((x >> 8) % 99991);
    records += Rec(std::string(1, char('A' + i % 26)) + std::to_string(i % 1000), country, "JO22");
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testsupport::ScratchDir dir;
    WriteFile("meridan.prf", records);
    HandOver();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("MERIDAN_FRONTEND", "headless", 1);
      // Sort on Country, confirmed; the script ends inside the sort.
      ::setenv("MERIDAN_KEYS", "\"S\" \"C\" \"y\" Space", 1);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::execl(kEditor.c_str(), "MRDN_E02", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The signal comes while the copy is being written.
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
      seen = ::access("meridan.$$$", F_OK) == 0;
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, sig);
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the sort ended before the signal";
    EXPECT_EQ(WTERMSIG(st), sig);
    EXPECT_NE(::access("meridan.$$$", F_OK), 0);
    const std::string now = ReadFile("meridan.prf");
    EXPECT_EQ(now.size(), records.size());
  }
}

}  // namespace
