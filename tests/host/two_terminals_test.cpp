// SPDX-License-Identifier: GPL-3.0-or-later
// One station folder, two terminals: the built editors, tools and
// launchers side by side on pseudo-terminals, as a user runs them. A second
// editor is told "File acces denied" while the first has the list open and
// gets in with Retry once it is free; tools refuse beside an open editor;
// nothing saved is lost; a killed program blocks nobody.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_program.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using testsupport::PtyProgram;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kBin = std::string(MRDN_BIN_DIR);
const std::string kEditor = kBin + "/MRDN_E02";
const std::string kTool = kBin + "/mrdn-prefix";

std::string Rec(std::string prefix, std::string country, std::string locator) {
  prefix.resize(5, ' ');
  country.resize(20, ' ');
  locator.resize(6, ' ');
  return prefix + country + "EU-14" + "28" + "   " + "     " + locator;
}

const std::string kList = Rec("G", "England", "IO91") + Rec("DL", "Fed. Rep. of Germany", "JO31") +
                          Rec("F", "France", "JN18") + Rec("ON", "Belgium", "JO20");

const char* const kDenied = "acces denied";
const char* const kMenu = "reate Searchfile";  // the C is the hot key, in its own colour
const char* const kF2 = "\x1bOQ";
const char* const kEsc = "\x1b";

// What a command printed and its status.
struct Ran {
  int status;
  std::string output;
};
Ran Shell(const std::string& command) {
  Ran r{-1, ""};
  FILE* p = ::popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
Ran Tool(const std::string& args) { return Shell("'" + kTool + "' " + args); }

class TwoTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("meridan.prf", kList);
    ASSERT_EQ(Tool("index").status, 0);
  }
  // An editor started the way the host starts it, at its main menu.
  std::unique_ptr<PtyProgram> StartEditor() {
    WriteFile("$", "\"C:\\NOWHERE\\MERIDAN.DAT\",128,0,2,3\r\n");
    auto editor = std::make_unique<PtyProgram>(std::vector<std::string>{kEditor});
    EXPECT_TRUE(editor->WaitFor(kMenu)) << "no main menu";
    return editor;
  }
  // Edit: the record of prefix loaded, its Country changed, not saved.
  static void EditCountry(PtyProgram& editor, const std::string& prefix, const std::string& country) {
    editor.Keys("E");
    editor.Keys(prefix + "\r");
    editor.Keys("\x19" + country);
  }
  // Add: one record typed and saved with ENTER on the last field and Y.
  static void AddRecord(PtyProgram& editor, const std::string& prefix, const std::string& country) {
    editor.Keys(prefix + "\r" + country + "\r\r\r\r\r\r");
    editor.Keys("y");
  }
  static void Leave(PtyProgram& editor) { editor.Keys(kEsc, 400); }
  // The records of the list whose prefix is p.
  static int Count(const std::string& p) {
    const std::string list = ReadFile("meridan.prf");
    std::string key = p;
    key.resize(5, ' ');
    int n = 0;
    for (size_t at = 0; at + 46 <= list.size(); at += 46) n += list.compare(at, 5, key) == 0;
    return n;
  }
  testsupport::ScratchDir dir_;
};

}  // namespace

// Every menu choice opens the list's files first, so every one of them is
// refused while another editor has the list, and Stop ends the second
// editor without touching a file.
TEST_F(TwoTerminals, EveryChoiceOfASecondEditorIsDeniedWhileTheFirstHasTheList) {
  auto first = StartEditor();
  EditCountry(*first, "dl", "FIRSTLAND");
  const struct {
    const char* choice;
    const char* keys;
  } cases[] = {
      {"Edit", "E"},
      {"Add", "P"},
      {"All prefix data", "A"},
      {"Delete records", "D"},
      {"Sort on prefix", "SP"},
      {"Sort on country", "SC"},
      {"Calc. distance", "nC"},
      {"Delete distance", "nD"},
      {"Create Searchfile", "C"},
  };
  const std::string before = ReadFile("meridan.prf"), index = ReadFile("meridan.pri");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    auto second = StartEditor();
    second->Forget();
    for (const char* k = c.keys; *k; ++k) second->Keys(std::string(1, *k));
    EXPECT_TRUE(second->WaitFor(kDenied));
    EXPECT_TRUE(second->Saw("Error 70 : File acces denied !!. (S)top or (R)etry"));
    second->Keys("s");
    EXPECT_EQ(second->End(), 0);
    EXPECT_EQ(ReadFile("meridan.prf"), before);
    EXPECT_EQ(ReadFile("meridan.pri"), index);
  }
  first->Keys(kF2);
  Leave(*first);
  Leave(*first);
  EXPECT_EQ(first->End(), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), Rec("G", "England", "IO91") + Rec("DL", "FIRSTLAND", "JO31") + kList.substr(92));
}

// The first scenario: two editors adding at once. The second is
// denied while the first has its Add form open, retries after the first has
// gone back to its menu, and adds its own; three rounds of two adds each.
TEST_F(TwoTerminals, TwoEditorsAddingInTurnLoseNoRecord) {
  auto a = StartEditor();
  auto b = StartEditor();
  int saved = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    a->Keys("P");
    b->Forget();
    b->Keys("P");
    ASSERT_TRUE(b->WaitFor(kDenied));
    b->Forget();
    b->Keys("r");  // still held: the report again, and no form
    EXPECT_FALSE(b->Saw("Country : "));
    for (int i = 0; i < 2; ++i, ++saved) AddRecord(*a, "QA" + std::string(1, char('A' + round * 2 + i)), "ALPHA");
    Leave(*a);
    b->Keys("r");
    for (int i = 0; i < 2; ++i, ++saved) AddRecord(*b, "QB" + std::string(1, char('A' + round * 2 + i)), "BRAVO");
    Leave(*b);
  }
  int lost = 0;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 2; ++i)
      for (const char* who : {"QA", "QB"}) lost += Count(who + std::string(1, char('A' + round * 2 + i))) != 1;
  std::printf("[ adds ] %d saved by two editors, %d lost\n", saved, lost);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(ReadFile("meridan.prf").size(), kList.size() + 46u * 12);
  const Ran check = Tool("check");
  EXPECT_EQ(check.status, 0) << check.output;
  Leave(*a);
  Leave(*b);
  EXPECT_EQ(a->End(), 0);
  EXPECT_EQ(b->End(), 0);
}

// The second and third scenarios: an editor with a record form open
// while the other sorts or deletes. The sort waits for the form (Retry),
// and the saved record is in the sorted file.
TEST_F(TwoTerminals, ASortOrDeletionWaitsForTheOtherEditorsSave) {
  const struct {
    const char* what;
    const char* keys;    // the choice, up to its question
    const char* answer;  // the question answered and the work ended
    int menus;           // menu levels to leave afterwards
  } cases[] = {
      {"sort on prefix", "SP", "y", 2},
      {"delete marked", "D", "+\x1b", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("meridan.prf", kList);
    ASSERT_EQ(Tool("index").status, 0);
    auto b = StartEditor();
    EditCountry(*b, "dl", "SAVEDLAND");
    auto a = StartEditor();
    a->Forget();
    for (const char* k = c.keys; *k; ++k) a->Keys(std::string(1, *k));
    ASSERT_TRUE(a->WaitFor(kDenied));
    b->Keys(kF2);
    Leave(*b);
    Leave(*b);
    EXPECT_EQ(b->End(), 0);
    a->Keys("r");
    a->Keys(c.answer);
    if (std::string(c.what) == "delete marked") a->Keys("y", 300);  // "Delete marked records? (y/N)"
    a->Keys(" ", 300);                                              // " Press any key... "
    for (int i = 0; i < c.menus; ++i) Leave(*a);
    EXPECT_EQ(a->End(), 0);
    EXPECT_EQ(Count("DL"), 1);
    EXPECT_NE(ReadFile("meridan.prf").find(Rec("DL", "SAVEDLAND", "JO31")), std::string::npos)
        << "the other editor's save was undone";
    const Ran check = Tool("check");
    EXPECT_EQ(check.status, 0) << check.output;
  }
  // The deletion took the first record of the list (G) and kept the rest.
  EXPECT_EQ(Count("G"), 0);
  EXPECT_EQ(ReadFile("meridan.prf").size(), 3u * 46);
}

// Each tool beside an editor with a record form open: the writers refuse
// in one line naming the editor's process, the readers answer, and the
// editor's save afterwards lands. At the main menu the editor holds
// nothing, so the writers run, and its next Add goes into the new search
// file.
TEST_F(TwoTerminals, ToolsBesideAnOpenEditor) {
  fs::copy_file(std::string(MRDN_FIXTURES) + "/tools/cty_small.dat", "cty.dat");
  ASSERT_EQ(Tool("export-csv --out list.csv").status, 0);
  auto editor = StartEditor();
  EditCountry(*editor, "dl", "HELDLAND");
  const std::string before = ReadFile("meridan.prf"), index = ReadFile("meridan.pri");
  const std::string refusal = "mrdn-prefix: meridan.prf is open in the prefix-list editor (process " +
                              std::to_string(editor->Pid()) +
                              "); nothing was changed (--wait waits until it is closed)\n";
  for (const char* writer : {"import cty.dat --force", "import-csv list.csv --force", "update cty.dat", "index"}) {
    SCOPED_TRACE(writer);
    const Ran r = Tool(writer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, refusal);
    EXPECT_EQ(ReadFile("meridan.prf"), before);
    EXPECT_EQ(ReadFile("meridan.pri"), index);
    EXPECT_FALSE(fs::exists("meridan.prf.bak"));
  }
  for (const char* reader : {"lookup DL1ABC", "export-csv", "check"}) {
    SCOPED_TRACE(reader);
    EXPECT_EQ(Tool(reader).status, 0);
  }
  editor->Keys(kF2);
  EXPECT_NE(ReadFile("meridan.prf").find(Rec("DL", "HELDLAND", "JO31")), std::string::npos);
  Leave(*editor);

  // Back at the menu: an index across the open editor, then an Add.
  const Ran indexed = Tool("index");
  EXPECT_EQ(indexed.status, 0) << indexed.output;
  editor->Keys("P");
  AddRecord(*editor, "QZZ", "ADDED");
  Leave(*editor);
  EXPECT_EQ(Count("QZZ"), 1);
  const Ran check = Tool("check");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(Tool("lookup QZZ1A").output.find("ADDED"), std::string::npos);
  Leave(*editor);
  EXPECT_EQ(editor->End(), 0);
}

// An editor killed with its form open leaves a lock file whose lock died
// with it: the next editor and the tools go straight in.
TEST_F(TwoTerminals, AKilledEditorBlocksNothing) {
  auto killed = StartEditor();
  EditCountry(*killed, "dl", "LOSTLAND");
  ASSERT_TRUE(fs::exists("meridan.prf.lock"));
  killed->Kill();
  EXPECT_EQ(Tool("index").status, 0);
  auto next = StartEditor();
  next->Forget();
  EditCountry(*next, "dl", "NEXTLAND");
  EXPECT_FALSE(next->Saw(kDenied));
  next->Keys(kF2);
  Leave(*next);
  Leave(*next);
  EXPECT_EQ(next->End(), 0);
  EXPECT_NE(ReadFile("meridan.prf").find(Rec("DL", "NEXTLAND", "JO31")), std::string::npos);
  EXPECT_FALSE(fs::exists("meridan.prf.lock"));
}

// An outside restore puts another list under the name while the editor has
// a record loaded: F2 reports error 53 instead of writing into the file
// that is gone, and the restored list is left as it was.
TEST_F(TwoTerminals, ASaveIntoAListReplacedFromOutsideIsReported) {
  auto editor = StartEditor();
  EditCountry(*editor, "dl", "NEWLAND");
  fs::create_hard_link("meridan.prf", "held");
  const std::string restored = Rec("VK", "Australia", "QF56");
  WriteFile("restore", restored);
  fs::rename("restore", "meridan.prf");
  editor->Forget();
  editor->Keys(kF2);
  EXPECT_TRUE(editor->WaitFor("Error 53 : Part of file not found"));
  editor->Keys("s");
  EXPECT_EQ(editor->End(), 0);
  EXPECT_EQ(ReadFile("meridan.prf"), restored);
  EXPECT_EQ(ReadFile("held"), kList) << "written into the file no name leads to";
}

// Two launchers in one folder would take each other's hand-over file.
TEST_F(TwoTerminals, ASecondLauncherInTheFolderIsRefused) {
  PtyProgram first({kBin + "/meridan", "start", "MRDN_E02"});
  ASSERT_TRUE(first.WaitFor(kMenu));
  for (const char* second : {"start MRDN_E01", "start MRDN_E02", ""}) {
    SCOPED_TRACE(second);
    const Ran r = Shell("MERIDAN_FRONTEND=headless MERIDAN_KEYS=Esc '" + kBin + "/meridan' " + second);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "meridan: another launcher (process " + std::to_string(first.Pid()) +
                            ") runs in this folder; one launcher a folder, as both would use its hand-over file $\n");
  }
  first.Keys(kEsc, 400);
  EXPECT_EQ(first.End(), 0);
  EXPECT_FALSE(fs::exists("meridan-launcher.lock"));
  // Killed, it blocks no launcher after it.
  PtyProgram killed({kBin + "/meridan", "start", "MRDN_E02"});
  ASSERT_TRUE(killed.WaitFor(kMenu));
  killed.Kill();
  EXPECT_EQ(Shell("MERIDAN_FRONTEND=headless MERIDAN_KEYS=Esc '" + kBin + "/meridan' start MRDN_E02").status, 0);
}
