// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/station_file.h"
#include "platform/machine/machine.h"
#include "platform/os/plain_file.h"
#include "platform/os/process.h"
#include "platform/os/settings.h"
#include "platform/terminal/program.h"

namespace host {
namespace {

// What the file holds, as much of it as can be read ("" when none).
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  platform::ReadPlainFile(path, SIZE_MAX, bytes);
  return bytes;
}

std::string CurrentDirectory() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

std::string TempFile(const char* stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return "";
  ::close(fd);
  return buf.data();
}

}  // namespace

common::HandOver HandOverFor(int title, int row) {
  common::HandOver h;
  h.DataFile = platform::DosPathOf(CurrentDirectory() + "/" + common::kDataFileName);
  h.RecordOffset = common::kRecordOffset;
  h.Unused = 0;
  h.MenuTitle = int16_t(title);
  h.MenuRow = int16_t(row);
  return h;
}

std::string OptionPath(const std::string& program) {
  const std::string exe = platform::OwnExecutable();
  if (exe.empty()) return program;
  const std::string dir = exe.substr(0, exe.rfind('/') + 1);
  // In the build folder the options sit beside the launcher; an installed
  // launcher in PREFIX/bin finds them in PREFIX/lib/meridan, off the PATH.
  const std::string beside = dir + program;
  if (::access(beside.c_str(), X_OK) == 0) return beside;
  const std::string installed = dir + "../" MRDN_OPTION_DIR "/" + program;
  if (::access(installed.c_str(), X_OK) == 0) return installed;
  return beside;
}

namespace {

// The hand-over file for the option; false (and why in result) when it
// cannot be written.
bool WriteHandOver(int title, int row, std::string& handOver, LaunchResult& result) {
  const common::HandOver items = HandOverFor(title, row);
  // A quoted item ends at a quote or a line end: such a directory cannot
  // be handed over.
  if (items.DataFile.find_first_of("\"\r\n") != std::string::npos) {
    result.Messages = "the current directory's name holds a quote or a line end; the options cannot be told it";
    return false;
  }
  handOver = common::FormatHandOver(items);
  // Checked to the last byte: on a full disk "$" would be left short, and
  // the option would end with a run-time error instead of a word why.
  int err = 0;
  const int fd = ::open(common::kHandOverName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    err = errno;
  } else {
    err = platform::WriteAll(fd, handOver.data(), handOver.size());
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err != 0) ::unlink(common::kHandOverName);
  }
  if (err != 0) {
    result.HandOverFailed = true;
    result.Messages = "cannot write the hand-over file \"$\" in " + CurrentDirectory() + ": " + std::strerror(err);
    return false;
  }
  return true;
}

// An end signal (SIGTERM, SIGHUP) that reaches the launcher while an
// option runs is passed on to the option, as a shell passes it to its job;
// the launcher ends by it once the option has ended and the scratch files
// in $TMPDIR, which nobody else empties, are gone.
volatile pid_t g_option = 0;
volatile sig_atomic_t g_endSignal = 0;
constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

void PassEndSignalOn(int sig) {
  const int saved = errno;
  if (g_endSignal == 0) g_endSignal = sig;
  const pid_t option = g_option;
  if (option > 0) ::kill(option, sig);
  errno = saved;
}

class EndSignalsPassedOn {
 public:
  EndSignalsPassedOn() {
    g_endSignal = 0;
    for (size_t i = 0; i < 2; ++i) {
      struct sigaction sa {};
      sa.sa_handler = PassEndSignalOn;
      sigemptyset(&sa.sa_mask);
      caught_[i] = ::sigaction(kEndSignals[i], &sa, &before_[i]) == 0;
      // A signal the caller ignores stays ignored (nohup).
      if (caught_[i] && before_[i].sa_handler == SIG_IGN) {
        ::sigaction(kEndSignals[i], &before_[i], nullptr);
        caught_[i] = false;
      }
    }
  }
  // The launcher's own way out for the signal that came, if one did: the
  // terminal given back, the end.
  ~EndSignalsPassedOn() {
    for (size_t i = 0; i < 2; ++i)
      if (caught_[i]) ::sigaction(kEndSignals[i], &before_[i], nullptr);
    if (g_endSignal != 0) ::raise(g_endSignal);
  }
  EndSignalsPassedOn(const EndSignalsPassedOn&) = delete;
  EndSignalsPassedOn& operator=(const EndSignalsPassedOn&) = delete;

 private:
  struct sigaction before_[2];
  bool caught_[2] = {false, false};
};

// Runs the option in our terminal with the page handed over as a screen
// image, and takes the page back afterwards.
void RunInTerminal(const std::string& path, bool interactive, LaunchResult& result) {
  EndSignalsPassedOn passOn;  // first made, last undone: after the unlinks below
  const std::string screen = TempFile("meridan-screen");
  const std::string errors = interactive ? TempFile("meridan-errors") : "";
  if (!screen.empty()) platform::SaveScreenImage(screen);

  std::fflush(stdout);
  std::fflush(stderr);
  if (interactive) platform::SuspendTerminal();
  platform::ChildSpec spec;
  spec.args = {path};
  spec.keyboardToChild = true;
  spec.errorFile = errors;
  spec.environment.push_back({"MERIDAN_SCREEN", screen, screen.empty()});
  spec.runningPid = &g_option;
  platform::ChildEnd end = platform::RunChild(spec);
  result.Started = end.started;
  result.Status = end.status;
  if (!end.started) result.Messages = "cannot start " + path + ": " + end.error;
  if (interactive) {
    platform::ResumeTerminal();
    // An option killed by a signal never closed its windows: its last page
    // is not the host's screen. The page stays as it was before the start,
    // and the terminal is drawn anew from it.
    if (!screen.empty() && (!end.started || end.status < 128)) platform::LoadScreenImage(screen);
  }
  if (!screen.empty()) ::unlink(screen.c_str());
  if (!errors.empty()) {
    result.Messages += ReadWhole(errors);
    ::unlink(errors.c_str());
  }
}

// "$" after the option: still ours when the option never took it,
// otherwise the option's answer to the host.
void TakeBackHandOver(const std::string& handOver, LaunchResult& result) {
  struct stat st;
  if (::stat(common::kHandOverName, &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string text = ReadWhole(common::kHandOverName);
  ::unlink(common::kHandOverName);
  if (text == handOver) {
    result.HandOverLeft = true;
  } else {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    result.Returned = text;
  }
}

}  // namespace

LaunchResult LaunchOption(const std::string& program, int title, int row, bool interactive) {
  LaunchResult result;
  const std::string path = OptionPath(program);
  if (::access(path.c_str(), X_OK) != 0) {
    result.Messages = "cannot find " + path;
    return result;
  }
  std::string handOver;
  if (!WriteHandOver(title, row, handOver, result)) return result;
  RunInTerminal(path, interactive, result);
  TakeBackHandOver(handOver, result);
  return result;
}

}  // namespace host
