// SPDX-License-Identifier: GPL-3.0-or-later
// A real terminal (tmux) for tests that use the programs as a person does:
// keys typed through tmux, the screen read back from it. Each session has a
// tmux server of its own whose socket and configuration lie in the test's
// scratch folder, so nothing of it outlives the test or touches another.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// s in single quotes for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; true when it exited with 0. output takes its
// standard output, and its error output when withErrors is set (for the
// message of a failed step).
inline bool Shell(const std::string& command, std::string* output = nullptr, bool withErrors = false) {
  FILE* p = ::popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool HaveTmux() { return Shell("command -v tmux"); }

class TmuxSession {
 public:
  using Want = std::function<bool(const std::string& screen)>;

  // dir: the test's scratch folder, which holds the server's socket and
  // configuration.
  explicit TmuxSession(const std::string& dir) : socket_(dir + "/tmux.socket"), conf_(dir + "/tmux.conf") {
    // No status line, so that the pane is the whole 80 x 25 window; keys
    // sent right after ESC stay keys of their own.
    std::ofstream(conf_) << "set -g default-terminal tmux-256color\n"
                            "set -g xterm-keys on\n"
                            "set -g escape-time 0\n"
                            "set -g status off\n";
  }
  ~TmuxSession() {
    Shell(Cmd("kill-server"));
    std::error_code ec;
    std::filesystem::remove(socket_, ec);
    std::filesystem::remove(conf_, ec);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts command (a shell command line) in an 80 x 25 window, in the
  // folder cwd; error takes tmux's message when that fails.
  bool Start(const std::string& command, const std::string& cwd, std::string* error = nullptr) {
    return Shell(Cmd("new-session -d -s " + std::string(kSession) + " -x 80 -y 25 -c " + ShellQuote(cwd) + " " +
                     ShellQuote(command)),
                 error, true);
  }
  // Ends the session, and with it what runs in it.
  void End() { Shell(Cmd("kill-session -t " + std::string(kSession))); }
  // Whether the session still runs (its pane closes when its command ends).
  bool Running() const { return Shell(Cmd("has-session -t " + std::string(kSession))); }

  // Key names as tmux knows them (Escape, Enter, Down ...), or "-l text".
  void Keys(const std::string& keys) { Shell(Cmd("send-keys -t " + std::string(kSession) + " " + keys)); }
  // The whole screen as text, '\n' after each row.
  std::string Screen() const {
    std::string out;
    Shell(Cmd("capture-pane -p -t " + std::string(kSession)), &out);
    return out;
  }
  // Row row (0-based) of the screen.
  std::string Row(int row) const {
    const std::string all = Screen();
    size_t start = 0;
    for (int r = 0; r < row && start != std::string::npos; ++r) {
      start = all.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return {};
    return all.substr(start, all.find('\n', start) - start);
  }
  // A tmux format of the pane (as "#{pane_pid}"), without its line end.
  std::string Query(const std::string& format) const {
    std::string out;
    Shell(Cmd("display-message -p -t " + std::string(kSession) + " " + ShellQuote(format)), &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Waits (generously: these are no timing tests) until the screen is as
  // wanted; last takes the screen seen last.
  bool WaitUntil(const Want& want, std::string* last = nullptr, int ms = 10000) const {
    std::string screen = Screen();
    for (int waited = 0; !want(screen) && waited < ms; waited += kPollMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      screen = Screen();
    }
    if (last) *last = screen;
    return want(screen);
  }
  bool WaitFor(const std::string& text, std::string* last = nullptr, int ms = 10000) const {
    return WaitUntil(Shows(text), last, ms);
  }
  bool WaitGone(const std::string& text, std::string* last = nullptr, int ms = 10000) const {
    return WaitUntil([text](const std::string& s) { return s.find(text) == std::string::npos; }, last, ms);
  }
  static Want Shows(const std::string& text) {
    return [text](const std::string& s) { return s.find(text) != std::string::npos; };
  }
  // Waits until the screen stops changing; that screen.
  std::string Settled() const {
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
  std::string ChangedFrom(const std::string& before, int ms = 5000) const {
    WaitUntil([&before](const std::string& s) { return s != before; }, nullptr, ms);
    return Settled();
  }
  // Waits until the screen is exactly the expected one; the screen then.
  std::string Becomes(const std::string& expected, int ms = 5000) const {
    std::string now;
    WaitUntil([&expected](const std::string& s) { return s == expected; }, &now, ms);
    return now;
  }

 private:
  static constexpr const char* kSession = "t";
  static constexpr int kPollMs = 20;
  std::string Cmd(const std::string& args) const {
    return "tmux -S " + ShellQuote(socket_) + " -f " + ShellQuote(conf_) + " " + args;
  }
  std::string socket_, conf_;
};

}  // namespace testsupport
