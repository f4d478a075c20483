// SPDX-License-Identifier: GPL-3.0-or-later
// Child programs, the one place the machine starts them: the print command
// of a spooling printer port and the option programs the launcher starts.
#pragma once

#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// While one lives, a write to a pipe or FIFO whose reader is gone fails
// with EPIPE instead of ending the program: SIGPIPE is held, and one that
// the writes raised is taken away before the signal is let through again.
class SigpipeHeld {
 public:
  SigpipeHeld();
  ~SigpipeHeld();
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

// The running program's executable as a Linux path ("" when unknown).
std::string OwnExecutable();

struct ChildSpec {
  // The program and its arguments (args[0] is the path), or, when
  // shellCommand is set, that command line run by /bin/sh -c.
  std::vector<std::string> args;
  std::string shellCommand;
  // Bytes fed to its standard input, which is then closed; without them
  // the child keeps ours (feedInput false).
  bool feedInput = false;
  std::string input;
  // Its standard output thrown away (otherwise ours).
  bool quiet = false;
  // Its error output appended to this file (otherwise ours).
  std::string errorFile;
  // Variables set ("" with unset = true: removed) in the child only.
  struct Variable {
    std::string name, value;
    bool unset = false;
  };
  std::vector<Variable> environment;
  // As a shell does while its child runs: the keyboard signals (SIGINT,
  // SIGQUIT) are the child's to handle, ignored by us until it ends.
  bool keyboardToChild = false;
  // Set to the child's process id while it runs (0 before and after), for
  // a signal handler of ours to pass an end signal on to it.
  volatile pid_t* runningPid = nullptr;
};

struct ChildEnd {
  bool started = false;
  int status = 0;          // exit status, 128 + signal when killed
  bool inputTaken = true;  // the child read all the input fed to it, however little
  std::string error;       // why it could not be started
};

// Starts the child, feeds its input, waits for it. A child that stops
// reading early never kills us with SIGPIPE.
ChildEnd RunChild(const ChildSpec& spec);

}  // namespace platform
