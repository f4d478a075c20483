// SPDX-License-Identifier: GPL-3.0-or-later
// The tool beside an open editor: the commands that write a list refuse
// and touch nothing (or wait with --wait), readers go on, two writing
// commands take turns, and a killed editor blocks nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "platform/os/file_lock.h"
#include "tests/support/lock_holder.h"
#include "tests/support/scratch_dir.h"
#include "tools/prefix_tool.h"

namespace fs = std::filesystem;
using testsupport::OtherHolder;
using testsupport::ReadFile;

namespace {

// Runs the tool's commands on a list in the current folder while another process holds the list's
// lock file, then compares statuses, messages and the bytes of the folder. SetUp makes the list, a
// CSV copy and the search file, and OtherHolder then takes the lock under a program name. That
// name decides what a writer without --wait does: it refuses for MRDN_E02 and waits for
// mrdn-prefix. The last test uses no holder and lets eight forked imports compete.
const std::string kFixtures = std::string(MRDN_FIXTURES) + "/tools/";
const std::string kLock = "meridan.prf.lock";

// Every file of the folder with its bytes.
std::map<std::string, std::string> Folder() {
  // The map sorts by name, so two snapshots compare equal whatever order the directory is read in,
  // and a file added, removed or changed makes them differ.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

class ListWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run({"import", kFixtures + "cty_before.dat"}), 0) << err_.str();
    ASSERT_EQ(Run({"export-csv", "--out", "list.csv"}), 0) << err_.str();
    ASSERT_EQ(Run({"index"}), 0) << err_.str();
  }
  // Both streams are cleared first and hold the last command's text only. While a thread is inside
  // Run, the test must not read them before joining it.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return tools::RunPrefixTool(args, out_, err_);
  }
  std::string Refusal(pid_t pid, const std::string& list = "meridan.prf") {
    return "mrdn-prefix: " + list + " is open in the prefix-list editor (process " + std::to_string(pid) +
           "); nothing was changed (--wait waits until it is closed)\n";
  }
  testsupport::ScratchDir scratch_;
  std::ostringstream out_, err_;
};

// A row that spells the list's name in another way has it as the last argument, because the
// refusal test reads it from there. Those spellings must lead to the same lock as meridan.prf.
const std::vector<std::vector<std::string>> kWriters = {
    {"import", kFixtures + "cty_after.dat", "--force"},
    {"import", kFixtures + "cty_after.dat", "--force", "--out", "MERIDAN.PRF"},
    {"import-csv", "list.csv", "--force"},
    {"update", kFixtures + "cty_after.dat"},
    {"update", kFixtures + "cty_after.dat", "--drop", "./meridan.prf"},
    {"index"},
};

}  // namespace

TEST_F(ListWriters, EveryWriterRefusesWhileTheEditorHasTheListAndTouchesNothing) {
  OtherHolder editor(kLock, "MRDN_E02");
  ASSERT_TRUE(editor.taken());
  // Taken once the editor holds the lock, so that whatever the holder itself put in the folder is
  // on both sides of the comparison.
  const auto before = Folder();
  for (const auto& args : kWriters) {
    SCOPED_TRACE(args[0] + " " + args.back());
    EXPECT_EQ(Run(args), 1);
    // The refusal repeats the name as it was typed. Rows that end in --force or a country file
    // name no list and mean meridan.prf.
    const std::string list =
        args.back() == "MERIDAN.PRF" || args.back() == "./meridan.prf" ? args.back() : "meridan.prf";
    EXPECT_EQ(err_.str(), Refusal(editor.pid(), list));
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Folder(), before);
  }
  // Readers never wait for the editor.
  for (std::vector<std::string> args : {std::vector<std::string>{"lookup", "DL1ABC"}, {"export-csv"}, {"check"}}) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Run(args), 0) << err_.str();
  }
  EXPECT_EQ(Folder(), before);
  // Another list in the same folder is another lock.
  EXPECT_EQ(Run({"import", kFixtures + "cty_after.dat", "--out", "other.prf"}), 0) << err_.str();
}

TEST_F(ListWriters, WaitWaitsUntilTheEditorLetsGo) {
  OtherHolder editor(kLock, "MRDN_E02");
  ASSERT_TRUE(editor.taken());
  // Atomic because it is read while the thread runs. The plain status is read only after join,
  // which orders the two.
  std::atomic<bool> done{false};
  int status = -1;
  std::thread update([&] {
    status = Run({"update", kFixtures + "cty_after.dat", "--wait"});
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // This must not be an ASSERT: returning here would destroy a joinable thread, which ends the
  // whole test program.
  EXPECT_FALSE(done) << "ran while the editor had the list";
  // Has to come before join, which would otherwise wait for a command that is itself waiting.
  editor.Release();
  update.join();
  EXPECT_EQ(status, 0) << err_.str();
  EXPECT_FALSE(fs::exists(kLock)) << "the command let go";
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
}

TEST_F(ListWriters, AWriterWaitsForAnotherCommandOnTheSameList) {
  OtherHolder command(kLock, "mrdn-prefix");
  ASSERT_TRUE(command.taken());
  std::atomic<bool> done{false};
  int status = -1;
  std::thread index([&] {
    // No --wait here, unlike with the editor: another command's hold is waited out by default.
    status = Run({"index"});
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(done) << "wrote while another command had the list";
  command.Release();
  index.join();
  EXPECT_EQ(status, 0) << err_.str();
}

TEST_F(ListWriters, AKilledEditorBlocksNoCommand) {
  OtherHolder editor(kLock, "MRDN_E02");
  ASSERT_TRUE(editor.taken());
  // A killed holder cannot tidy up after itself. The update below has no --wait, so it would be
  // refused if the lock still counted as held.
  editor.Kill();
  EXPECT_EQ(Run({"update", kFixtures + "cty_after.dat"}), 0) << err_.str();
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
  EXPECT_FALSE(fs::exists(kLock)) << "the next holder removed what the killed one left";
}

// Eight imports of one list at once, as eight terminals would start them:
// each does its whole work in turn, none fails, the list, its imported
// state and its search file agree afterwards.
TEST_F(ListWriters, WritersStartedAtOnceTakeTurns) {
  ASSERT_EQ(Run({"import", kFixtures + "cty_after.dat", "--out", "expected.prf"}), 0);
  const std::string expected = ReadFile("expected.prf");
  // Both files go, since the folder check at the end accepts only the files of meridan.prf and
  // list.csv.
  fs::remove("expected.prf");
  fs::remove("expected.prf.imported");
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The child writes to streams of its own and leaves through _exit, which runs no
      // destructors, so the scratch folder stays the parent's to clean up.
      std::ostringstream out, err;
      ::_exit(tools::RunPrefixTool({"import", kFixtures + "cty_after.dat", "--force"}, out, err));
    }
    children.push_back(pid);
  }
  int failed = 0;
  for (pid_t pid : children) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child ended by a signal has no exit status to read and counts as failed too.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) ++failed;
  }
  EXPECT_EQ(failed, 0);
  // All eight import the same file, so whichever came last, the bytes must equal those of the
  // single import above.
  EXPECT_EQ(ReadFile("meridan.prf"), expected);
  // The imported state is the list and then the line that ties it to it.
  const std::string state = ReadFile("meridan.prf.imported");
  EXPECT_EQ(state.substr(0, expected.size()), expected);
  EXPECT_EQ(state.substr(expected.size()).rfind("pair list=", 0), 0u) << state.substr(expected.size());
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
  for (const auto& [name, bytes] : Folder())
    EXPECT_TRUE(name == "meridan.prf" || name == "meridan.prf.imported" || name == "meridan.prf.bak" ||
                name == "meridan.prf.imported.bak" || name == "meridan.pri" || name == "list.csv")
        << "left behind: " << name;
}
