// SPDX-License-Identifier: GPL-3.0-or-later
// One run as a person would do it: the demo program in a real tmux,
// keys typed through tmux, the screen read back from tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace {

std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Tmux {
 public:
  Tmux() : socket_("mrdn-test-" + std::to_string(::getpid())) {
    conf_ = "/tmp/" + socket_ + ".conf";
    // A socket of our own path, removed with the server.
    path_ = "/tmp/" + socket_ + ".sock";
    std::ofstream(conf_) << "set -g default-terminal tmux-256color\n"
                            "set -g xterm-keys on\n"
                            "set -g escape-time 0\n"
                            "set -g status off\n";
  }
  ~Tmux() {
    Cmd("kill-server");
    std::remove(conf_.c_str());
    std::remove(path_.c_str());
  }
  std::string Cmd(const std::string& args) {
    return Run("tmux -S " + path_ + " -f " + conf_ + " " + args);
  }
  std::string Screen() { return Cmd("capture-pane -p -t demo"); }
  std::string Row(int row) {
    std::string all = Screen();
    size_t start = 0;
    for (int r = 0; r < row && start != std::string::npos; ++r) {
      start = all.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return {};
    return all.substr(start, all.find('\n', start) - start);
  }
  // Waits until the screen shows text.
  bool WaitFor(const std::string& text, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits until the screen stops changing.
  std::string Settled() {
    std::string last = Screen();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      std::string now = Screen();
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  // Waits until the screen differs from before, then until it settles.
  std::string ChangedFrom(const std::string& before, int ms = 5000) {
    for (int waited = 0; waited < ms && Screen() == before; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Settled();
  }
  // Waits until the screen is exactly the expected one.
  std::string Becomes(const std::string& expected, int ms = 5000) {
    std::string now = Screen();
    for (int waited = 0; waited < ms && now != expected; waited += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      now = Screen();
    }
    return now;
  }

 private:
  std::string socket_, conf_, path_;
};

}  // namespace

TEST(Tmux, DemoShowsGlyphsAndDecodesKeysTypedThroughTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux;
  tmux.Cmd(std::string("new-session -d -s demo -x 80 -y 25 'LANG=C.UTF-8 ") + MRDN_DEMO + "'");
  ASSERT_TRUE(tmux.WaitFor("Terminal demo")) << tmux.Screen();
  std::string screen = tmux.Screen();
  for (const char* glyph : {"☺", "↑↓→←", "╔", "═", "░▒▓", "ß"}) EXPECT_NE(screen.find(glyph), std::string::npos) << glyph << "\n" << screen;
  struct {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"C-Left", "key 7300"}, {"C-Right", "key 7400"}, {"F1", "key 3B00"},   {"F2", "key 3C00"},
      {"PageUp", "key 4900"}, {"NPage", "key 5100"},    {"Home", "key 4700"}, {"End", "key 4F00"},
      {"IC", "key 5200"},     {"DC", "key 5300"},       {"Up", "key 4800"},   {"BSpace", "key 0E08"},
      {"Enter", "key 1C0D"},  {"C-r", "key 1312"},      {"C-y", "key 1519"},  {"-l q", "key 1071"},
      {"-l é", "key 0082"},   {"Escape", "key 011B"},
  };
  for (auto c : cases) {
    tmux.Cmd(std::string("send-keys -t demo ") + c.keys);
    EXPECT_TRUE(tmux.WaitFor(c.shown, 3000)) << c.keys << "\n" << tmux.Screen();
    // Something else in between, so the same word twice is seen as new.
    tmux.Cmd("send-keys -t demo -l z");
    tmux.WaitFor("key 2C7A", 3000);
  }
  // ESC twice ends the demo; the pane goes with it.
  tmux.Cmd("send-keys -t demo Escape");
  tmux.Cmd("send-keys -t demo Escape");
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = tmux.Cmd("list-sessions").find("demo") == std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
}

TEST(Tmux, TheManualViewerThroughTheLauncherAsAPersonUsesIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  std::string bin = MRDN_BIN_DIR;
  if (::access((bin + "/meridan").c_str(), X_OK) != 0 || ::access((bin + "/MRDN_E01").c_str(), X_OK) != 0)
    GTEST_SKIP() << "the launcher or the manual viewer is not built";
  const testsupport::ScratchDir scratch(testsupport::ScratchDir::kStayOutside);
  const std::string& dir = scratch.path();
  ASSERT_EQ(std::system(("cd " + dir + " && " + bin +
                         "/meridan setup --call PA3XYZ --locator JO22FD >/dev/null 2>&1")
                            .c_str()),
            0);
  Tmux tmux;
  tmux.Cmd("new-session -d -s demo -x 80 -y 25 'cd " + dir + " && LANG=C.UTF-8 " + bin +
           "/meridan start MRDN_E01; echo EXITED $?; sleep 10'");
  ASSERT_TRUE(tmux.WaitFor("ESC")) << tmux.Screen();
  // Into the first chapter of the first topic: the viewer's frame.
  std::string menu = tmux.Settled();
  tmux.Cmd("send-keys -t demo Enter");
  std::string submenu = tmux.ChangedFrom(menu);
  tmux.Cmd("send-keys -t demo Enter");
  std::string first = tmux.ChangedFrom(submenu);
  EXPECT_EQ(tmux.Row(1).substr(0, 3), "┌");
  EXPECT_NE(tmux.Row(24).find("↑"), std::string::npos) << first;
  // A page on and back again shows the same page.
  tmux.Cmd("send-keys -t demo NPage");
  std::string second = tmux.ChangedFrom(first);
  EXPECT_NE(second, first);
  tmux.Cmd("send-keys -t demo PPage");
  EXPECT_EQ(tmux.Becomes(first), first);
  // Line steps down and up again (the terminal's own scrolling) end where they began.
  tmux.Cmd("send-keys -t demo Down Down Down Down Down Down");
  std::string stepped = tmux.ChangedFrom(first);
  EXPECT_NE(stepped, first);
  tmux.Cmd("send-keys -t demo Up Up Up Up Up Up");
  EXPECT_EQ(tmux.Becomes(first), first);
  // Out again: the program ends with status 0 and gives the terminal back.
  for (int i = 0; i < 4 && !tmux.WaitFor("EXITED", 300); ++i) tmux.Cmd("send-keys -t demo Escape");
  EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
  EXPECT_EQ(tmux.Cmd("display -p -t demo '#{alternate_on}'"), "0\n");
  std::system(("rm -rf " + std::string(dir)).c_str());
}
