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
    std::ofstream(conf_) << "set -g default-terminal tmux-256color\n"
                            "set -g xterm-keys on\n"
                            "set -g escape-time 0\n"
                            "set -g status off\n";
  }
  ~Tmux() {
    Cmd("kill-server");
    std::remove(conf_.c_str());
  }
  std::string Cmd(const std::string& args) {
    return Run("tmux -L " + socket_ + " -f " + conf_ + " " + args);
  }
  std::string Screen() { return Cmd("capture-pane -p -t demo"); }
  // Waits until the screen shows text.
  bool WaitFor(const std::string& text, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string socket_, conf_;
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
