#include "host/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/station_file.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace host {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  h.DataFile = platform::DosPathOf(CurrentDirectory() + "/" + kDataFileName);
  h.RecordOffset = kRecordOffset;
  h.Unused = 0;
  h.MenuTitle = int16_t(title);
  h.MenuRow = int16_t(row);
  return h;
}

std::string OptionPath(const std::string& program) {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return program;
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/') + 1);
  return dir + program;
}

LaunchResult LaunchOption(const std::string& program, int title, int row, bool interactive) {
  LaunchResult result;
  const std::string path = OptionPath(program);
  if (::access(path.c_str(), X_OK) != 0) {
    result.Messages = "cannot find " + path;
    return result;
  }

  const common::HandOver items = HandOverFor(title, row);
  // A quoted item ends at a quote or a line end: such a directory cannot
  // be handed over.
  if (items.DataFile.find_first_of("\"\r\n") != std::string::npos) {
    result.Messages = "the current directory's name holds a quote or a line end; the options cannot be told it";
    return result;
  }
  const std::string handOver = common::FormatHandOver(items);
  {
    std::ofstream out(common::kHandOverName, std::ios::binary | std::ios::trunc);
    out << handOver;
    if (!out) {
      result.Messages = "cannot write the hand-over file \"$\" in " + CurrentDirectory();
      return result;
    }
  }
  const std::string screen = TempFile("meridan-screen");
  const std::string errors = interactive ? TempFile("meridan-errors") : "";
  if (!screen.empty()) platform::SaveScreenImage(screen);

  std::fflush(stdout);
  std::fflush(stderr);
  if (interactive) platform::SuspendTerminal();
  // As a shell does while its child runs: keyboard signals are the
  // option's to handle.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    if (!screen.empty()) ::setenv("MERIDAN_SCREEN", screen.c_str(), 1);
    else ::unsetenv("MERIDAN_SCREEN");
    if (!errors.empty()) {
      int fd = ::open(errors.c_str(), O_WRONLY | O_TRUNC);
      if (fd >= 0) {
        ::dup2(fd, 2);
        ::close(fd);
      }
    }
    ::execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0) {
    result.Started = true;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status)
                                      : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  } else {
    result.Messages = std::string("cannot start ") + path + ": " + std::strerror(errno);
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (interactive) {
    platform::ResumeTerminal();
    if (!screen.empty()) platform::LoadScreenImage(screen);
  }
  if (!screen.empty()) ::unlink(screen.c_str());
  if (!errors.empty()) {
    result.Messages += ReadWhole(errors);
    ::unlink(errors.c_str());
  }

  // "$" after the option: still ours when the option never took it,
  // otherwise the option's answer to the host.
  struct stat st;
  if (::stat(common::kHandOverName, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string text = ReadWhole(common::kHandOverName);
    ::unlink(common::kHandOverName);
    if (text == handOver) {
      result.HandOverLeft = true;
    } else {
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      result.Returned = text;
    }
  }
  return result;
}

}  // namespace host
