// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal front end: the page on a real terminal, keys from it.
// ncurses gives terminfo and key input; the cells are drawn by our own
// CellWriter, one write per flush. The terminal is taken over only when the
// page is first shown, and given back on every way out.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

#include "platform/machine/frontend.h"
#include "platform/terminal/cellwriter.h"
#include "platform/terminal/termkeys.h"

struct screen;  // ncurses SCREEN
struct termios;

namespace platform {

class TerminalFrontEnd : public FrontEnd {
 public:
  struct Options {
    int inFd = -1, outFd = -1;  // -1: the process's terminal (stdin/stdout or /dev/tty)
    std::string termName;       // empty: TERM
    bool catchSignals = true;   // restore the terminal on SIGINT, SIGTERM, SIGHUP, SIGTSTP
  };
  TerminalFrontEnd();
  explicit TerminalFrontEnd(Options options);
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  void Show() override;
  void WaitForInput(int timeoutMs) override;
  void OnScroll(const ScrollOp& op) override;
  void Tick() override;

  // Takes the terminal over now (Show does it when needed). False when
  // there is no usable terminal; Problem() says why.
  bool TakeOver();
  // Gives the terminal back as it was; harmless when not taken over.
  void Restore();
  // Around a child program in the same terminal: Suspend gives the
  // terminal back as it was; Resume takes it again, and the next show
  // draws the whole page.
  void Suspend();
  void Resume();

  bool Active() const { return active_; }
  bool TooSmall() const { return tooSmall_; }
  const std::string& Problem() const { return problem_; }
  const CellWriter& Writer() const { return writer_; }
  // Bytes sent to the terminal since it was taken over.
  size_t BytesWritten() const { return bytesWritten_; }

 private:
  // The steps of TakeOver.
  bool Fail(const std::string& why);
  bool OpenTerminal(termios& shell);
  void FollowLocale();
  bool StartCurses(const termios& shell);
  TermCaps ReadCaps() const;
  void PrepareGiveBack();

  bool CheckSize();
  void Flush();
  // Waits up to timeoutMs (-1: without limit) for keys, a resize or a
  // signal; keys go to pending_.
  void ReadKeys(int timeoutMs);
  bool TakeKeys();
  bool PutQueuedKeys();
  void ShowTooSmall();
  static std::string LeaveScreen();

  Options options_;
  bool active_ = false, suspended_ = false, failed_ = false, tooSmall_ = false, smallShown_ = false;
  bool localeCharset_ = false;  // the locale's character set is not UTF-8: glyphs follow it
  std::string problem_;
  int inFd_ = -1, outFd_ = -1, ttyFd_ = -1;
  struct screen* screen_ = nullptr;
  void* inFile_ = nullptr;   // FILE*
  void* outFile_ = nullptr;  // FILE*
  int rows_ = 0, cols_ = 0;
  CellWriter writer_;
  KeyReader keys_;
  std::deque<TermKey> pending_;
  std::chrono::steady_clock::time_point lastShow_{};
  size_t bytesWritten_ = 0;
  int quickFailures_ = 0;
  int wake_[2] = {-1, -1};  // the key wait's self-pipe
};

// Runs in signal context just before the process ends on a signal, after
// the terminal was given back (a program entry writes its screen image).
// Must only use async-signal-safe calls.
void SetSignalExitHook(void (*hook)());
// Runs first on that way out, in signal context or right after a file
// statement (below): the DOS layer hands every open file's pending bytes to
// the system and removes its scratch copies. Async-signal-safe.
void SetSignalFilesHook(void (*hook)());
// A file statement in progress holds an end signal back (uncut.h).
// Catches SIGINT, SIGTERM and SIGHUP from now on, before the terminal is
// taken over too (the hook still runs); the front end lets them go when it
// gives the terminal back.
void CatchEndSignals();
void ReleaseEndSignals();

}  // namespace platform
