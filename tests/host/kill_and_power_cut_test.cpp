// SPDX-License-Identifier: GPL-3.0-or-later
// The built programs killed at every rename, write and sync of their file
// replacements (strace's fault injection), and every disk a power cut could
// leave during them (the run's file system calls replayed onto a copy of the
// folder): the prefix list and its imported state stay a pair, and the list
// and the search file are each the old file or the new one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/traced.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kTool = std::string(MRDN_BIN_DIR) + "/mrdn-prefix";
const std::string kEditor = std::string(MRDN_BIN_DIR) + "/MRDN_E02";
const std::string kBefore = std::string(MRDN_FIXTURES) + "/tools/cty_before.dat";
const std::string kAfter = std::string(MRDN_FIXTURES) + "/tools/cty_after.dat";

std::string Rec(std::string prefix, std::string country, std::string cq, std::string itu, std::string loc) {
  prefix.resize(5, ' ');
  country.resize(20, ' ');
  cq.resize(5, ' ');
  loc.resize(6, ' ');
  return prefix + country + cq + std::string(2 - itu.size(), ' ') + itu + std::string(8, ' ') + loc;
}

// Runs argv in dir; its standard output, or "" with a failure noted.
std::string RunIn(const std::string& dir, const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe(out) != 0) return "";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(out[1], 1);
    ::close(out[0]);
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[1] << " in " << dir << ": " << text;
  return text;
}

void CopyFolder(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy_file(entry.path(), to + "/" + entry.path().filename().string());
}

std::string In(const std::string& dir, const std::string& name) { return ReadFile(dir + "/" + name); }

// A station folder the user has worked in: a list imported from the older
// country file and indexed, then edited (PA renamed, 7J deleted, a record of
// the user's own added), so that the search file indexes the list as it was
// imported.
void StationFolder(const std::string& dir) {
  RunIn(dir, {kTool, "import", kBefore});
  RunIn(dir, {kTool, "index"});
  WriteFile(dir + "/meridan.prf",
            Rec("PA", "Holland", "EU-14", "27", "JO22RG") + Rec("PB", "Netherlands", "EU-14", "27", "JO22RG") +
                Rec("PC", "Netherlands", "EU-14", "27", "JO22RG") + Rec("JA", "Japan", "AS-25", "45", "PM96EJ") +
                Rec("XX", "My own", "EU-01", "1", "JO00AA"));
}

// The files that matter after a run, by name.
struct Files {
  std::string list, search;
};
Files Of(const std::string& dir) { return {In(dir, "meridan.prf"), In(dir, "meridan.pri")}; }

// One tool command and what an undisturbed run of it gives.
struct Command {
  const char* name;
  std::vector<std::string> argv;
};

// What holds after a cut at any point: the list and the search file are each
// the old or the new one, and update run afterwards brings the list to what
// an undisturbed run gives, with the user's one edit as the only edit (the
// country file's changes never taken for the user's).
struct Expectation {
  Files old, fresh;
  // The list update makes afterwards from the old list and from the new one,
  // and how many records it keeps as the user's edits.
  std::string fromOld, fromNew;
  int editsFromOld, editsFromNew;
};

// Checks a folder after a cut; counts which list was found. Many cuts leave
// the same files: update runs once for each different folder.
void CheckAfterCut(const std::string& dir, const Expectation& e, int& oldLists, int& newLists) {
  const Files now = Of(dir);
  const bool oldList = now.list == e.old.list, newList = now.list == e.fresh.list;
  EXPECT_TRUE(oldList || newList) << "the list is neither: " << now.list.size() << " bytes";
  EXPECT_TRUE(now.search == e.old.search || now.search == e.fresh.search)
      << "the search file is neither: " << now.search.size() << " bytes";
  if (!oldList && !newList) return;
  (oldList ? oldLists : newLists)++;
  static std::set<std::string> checked;
  std::string folder;
  for (const char* name : {"meridan.prf", "meridan.prf.imported", "meridan.prf.imported.bak", "meridan.prf.bak"})
    folder += std::string(name) + (fs::exists(dir + "/" + name) ? "=" + In(dir, name) : "-") + "\n";
  if (!checked.insert(folder + kAfter).second) return;
  const std::string report = RunIn(dir, {kTool, "update", kAfter});
  EXPECT_TRUE(In(dir, "meridan.prf") == (oldList ? e.fromOld : e.fromNew)) << report;
  const std::string edits =
      ", " + std::to_string(oldList ? e.editsFromOld : e.editsFromNew) + " with your edits kept,";
  EXPECT_NE(report.find(edits), std::string::npos) << report;
}

class Cuts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
    StationFolder(station_.path());
  }

  // What the command gives undisturbed, and update after it.
  Expectation Expect(const Command& c) {
    testsupport::ScratchDir ref(testsupport::ScratchDir::kStayOutside);
    CopyFolder(station_.path(), ref.path());
    Expectation e;
    e.old = Of(ref.path());
    RunIn(ref.path(), c.argv);
    e.fresh = Of(ref.path());
    testsupport::ScratchDir a(testsupport::ScratchDir::kStayOutside), b(testsupport::ScratchDir::kStayOutside);
    CopyFolder(station_.path(), a.path());
    CopyFolder(ref.path(), b.path());
    for (auto [dir, list, edits] :
         {std::tuple{a.path(), &e.fromOld, &e.editsFromOld}, std::tuple{b.path(), &e.fromNew, &e.editsFromNew}}) {
      const std::string report = RunIn(dir, {kTool, "update", kAfter});
      *list = In(dir, "meridan.prf");
      const size_t at = report.rfind(" with your edits kept");
      *edits = at == std::string::npos ? -1 : std::atoi(report.c_str() + report.rfind(' ', at - 1) + 1);
    }
    return e;
  }

  testsupport::ScratchDir station_{testsupport::ScratchDir::kStayOutside};
};

std::vector<Command> ToolCommands() {
  return {
      {"update", {kTool, "update", kAfter}},
      {"import --force", {kTool, "import", kAfter, "--force"}},
      {"index", {kTool, "index"}},
      {"import-csv --force", {kTool, "import-csv", "new.csv", "--force"}},
  };
}

TEST_F(Cuts, AToolKilledAtEveryRenameWriteAndSyncLeavesOldOrNewAndAPair) {
  RunIn(station_.path(), {kTool, "import", kAfter, "--out", "fresh.prf"});
  RunIn(station_.path(), {kTool, "export-csv", "fresh.prf", "--out", "new.csv"});
  for (const Command& c : ToolCommands()) {
    SCOPED_TRACE(c.name);
    const Expectation e = Expect(c);
    for (const char* call : {"rename", "link", "write", "pwritev", "pwrite64", "fsync"}) {
      int kills = 0, oldLists = 0, newLists = 0;
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
        testsupport::ScratchDir dir(testsupport::ScratchDir::kStayOutside);
        CopyFolder(station_.path(), dir.path());
        const testsupport::Ended ended = testsupport::KillAtCall(dir.path(), call, n, c.argv);
        ASSERT_NE(ended, testsupport::Ended::Failed);
        if (ended == testsupport::Ended::Finished) {
          EXPECT_TRUE(In(dir.path(), "meridan.prf") == e.fresh.list);
          break;
        }
        ++kills;
        CheckAfterCut(dir.path(), e, oldLists, newLists);
        ASSERT_LT(n, 200) << "never ran to its end";
      }
      std::printf("[ kills ] %-18s at each %-8s %3d kills: %3d left the old list, %3d the new one\n", c.name, call,
                  kills, oldLists, newLists);
    }
  }
}

TEST_F(Cuts, APowerCutAnywhereInAToolLeavesOldOrNewAndAPair) {
  RunIn(station_.path(), {kTool, "import", kAfter, "--out", "fresh.prf"});
  RunIn(station_.path(), {kTool, "export-csv", "fresh.prf", "--out", "new.csv"});
  testsupport::ScratchDir logs(testsupport::ScratchDir::kStayOutside);
  for (const Command& c : ToolCommands()) {
    SCOPED_TRACE(c.name);
    const Expectation e = Expect(c);
    testsupport::ScratchDir run(testsupport::ScratchDir::kStayOutside);
    CopyFolder(station_.path(), run.path());
    testsupport::WriteLog log;
    ASSERT_TRUE(log.Record(run.path(), logs / "run.strace", c.argv));
    ASSERT_GT(log.Calls(), 0u);
    EXPECT_TRUE(In(run.path(), "meridan.prf") == e.fresh.list);
    for (bool durableOnly : {false, true}) {
      int oldLists = 0, newLists = 0;
      for (size_t k = 0; k <= log.Calls(); ++k) {
        SCOPED_TRACE((durableOnly ? "synced only, calls " : "calls ") + std::to_string(k));
        testsupport::ScratchDir cut(testsupport::ScratchDir::kStayOutside);
        log.Replay(k, durableOnly, cut.path());
        CheckAfterCut(cut.path(), e, oldLists, newLists);
      }
      // After the last call the disk is the new one, also where only what
      // was synced counts.
      testsupport::ScratchDir end(testsupport::ScratchDir::kStayOutside);
      log.Replay(log.Calls(), durableOnly, end.path());
      EXPECT_TRUE(In(end.path(), "meridan.prf") == e.fresh.list);
      EXPECT_TRUE(In(end.path(), "meridan.pri") == e.fresh.search);
      std::printf("[ power ] %-18s %3zu calls, %-11s %3d cuts left the old list, %3d the new one\n", c.name,
                  log.Calls(), durableOnly ? "synced only" : "every call", oldLists, newLists);
    }
  }
}

// ---- the editor's whole-file replacements ----------------------------------

// A list of 400 records in no order, indexed.
void EditorFolder(const std::string& dir) {
  std::string records;
  unsigned x = 11;
  for (int i = 0; i < 400; ++i) {
    x = x * 1103515245u + 12345u;
    records += Rec(std::string(1, char('A' + (x >> 9) % 26)) + char('A' + (x >> 15) % 26) + std::to_string(i % 10),
                   "C" + std::to_string((x >> 5) % 997), "EU-14", "28", "JO22");
  }
  // Indexed before its last record was added: every piece of work below
  // gives a new search file.
  WriteFile(dir + "/meridan.prf", records.substr(0, records.size() - 46));
  RunIn(dir, {kTool, "index"});
  WriteFile(dir + "/meridan.prf", records);
}

void HandOver(const std::string& dir) { WriteFile(dir + "/$", "\"C:\\NOWHERE\\MERIDAN.DAT\",128,0,6,1\r\n"); }

struct EditorWork {
  const char* name;
  const char* keys;
};
const EditorWork kEditorWork[] = {
    {"Sort on Country", "\"S\" \"C\" \"y\" Space"},
    {"Sort on Prefix", "\"S\" \"P\" \"y\" Space"},
    {"Delete records", "\"D\" \"+\" Down Down \"+\" PgDn \"+\" Esc \"y\" Space"},
    {"Create Searchfile", "\"C\" \"y\" Space"},
};

testsupport::Environment Headless(const char* keys) {
  return {{"MERIDAN_FRONTEND", "headless"}, {"MERIDAN_KEYS", keys}, {"MERIDAN_FREEMEM", "100000000"}};
}

// The list and search file an undisturbed run leaves.
Files EditorResult(const std::string& from, const EditorWork& w) {
  testsupport::ScratchDir dir(testsupport::ScratchDir::kStayOutside);
  CopyFolder(from, dir.path());
  HandOver(dir.path());
  testsupport::WriteLog log;
  testsupport::ScratchDir logs(testsupport::ScratchDir::kStayOutside);
  EXPECT_TRUE(log.Record(dir.path(), logs / "run.strace", {kEditor}, Headless(w.keys)));
  return Of(dir.path());
}

// Old or new, each file: a sort or deletion that got its list in place
// before its search file leaves a search file of the old order, whose
// entries the editor then passes over (and says so) until Create Searchfile.
void CheckEditorCut(const std::string& dir, const Files& old, const Files& fresh, std::map<std::string, int>& seen) {
  const Files now = Of(dir);
  const bool listOld = now.list == old.list, listNew = now.list == fresh.list;
  const bool searchOld = now.search == old.search, searchNew = now.search == fresh.search;
  EXPECT_TRUE(listOld || listNew) << "the list is neither: " << now.list.size() << " bytes";
  EXPECT_TRUE(searchOld || searchNew) << "the search file is neither: " << now.search.size() << " bytes";
  seen[std::string(listOld ? "old" : "new") + " list, " + (searchOld ? "old" : "new") + " search file"]++;
}

TEST_F(Cuts, TheEditorKilledAtEveryRenameWriteAndSyncLeavesOldOrNew) {
  testsupport::ScratchDir base(testsupport::ScratchDir::kStayOutside);
  EditorFolder(base.path());
  for (const EditorWork& w : kEditorWork) {
    SCOPED_TRACE(w.name);
    const Files old = Of(base.path()), fresh = EditorResult(base.path(), w);
    ASSERT_NE(fresh.search, old.search);
    for (const char* call : {"rename", "write", "pwritev", "pwrite64", "fsync"}) {
      std::map<std::string, int> seen;
      int kills = 0;
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
        testsupport::ScratchDir dir(testsupport::ScratchDir::kStayOutside);
        CopyFolder(base.path(), dir.path());
        HandOver(dir.path());
        const testsupport::Ended ended = testsupport::KillAtCall(dir.path(), call, n, {kEditor}, Headless(w.keys));
        ASSERT_NE(ended, testsupport::Ended::Failed);
        if (ended == testsupport::Ended::Finished) break;
        ++kills;
        CheckEditorCut(dir.path(), old, fresh, seen);
        ASSERT_LT(n, 400) << "never ran to its end";
      }
      std::printf("[ kills ] %-18s at each %-8s %3d kills:", w.name, call, kills);
      for (const auto& [what, count] : seen) std::printf(" %d %s;", count, what.c_str());
      std::printf("\n");
    }
  }
}

TEST_F(Cuts, APowerCutAnywhereInTheEditorsReplacementsLeavesOldOrNew) {
  testsupport::ScratchDir base(testsupport::ScratchDir::kStayOutside), logs(testsupport::ScratchDir::kStayOutside);
  EditorFolder(base.path());
  for (const EditorWork& w : kEditorWork) {
    SCOPED_TRACE(w.name);
    const Files old = Of(base.path());
    testsupport::ScratchDir run(testsupport::ScratchDir::kStayOutside);
    CopyFolder(base.path(), run.path());
    HandOver(run.path());
    testsupport::WriteLog log;
    ASSERT_TRUE(log.Record(run.path(), logs / "run.strace", {kEditor}, Headless(w.keys)));
    const Files fresh = Of(run.path());
    for (bool durableOnly : {false, true}) {
      std::map<std::string, int> seen;
      for (size_t k = 0; k <= log.Calls(); ++k) {
        SCOPED_TRACE((durableOnly ? "synced only, calls " : "calls ") + std::to_string(k));
        testsupport::ScratchDir cut(testsupport::ScratchDir::kStayOutside);
        log.Replay(k, durableOnly, cut.path());
        CheckEditorCut(cut.path(), old, fresh, seen);
      }
      std::printf("[ power ] %-18s %3zu calls, %-11s", w.name, log.Calls(),
                  durableOnly ? "synced only" : "every call");
      for (const auto& [what, count] : seen) std::printf(" %d %s;", count, what.c_str());
      std::printf("\n");
    }
  }
}

}  // namespace
