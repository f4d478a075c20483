// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/frontend.h"
#include "platform/machine/headless.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/machine.h"
#include "platform/os/plain_file.h"
#include "platform/os/process.h"
#include "platform/os/runerror.h"
#include "platform/os/settings.h"
#include "platform/terminal/terminal.h"

namespace platform {
namespace {

TerminalFrontEnd* g_terminal = nullptr;
char g_imagePath[PATH_MAX] = {};

// The screen image, for a program ended by a signal.
void WriteImageInSignal() {
  if (g_imagePath[0] == 0) return;
  int fd = ::open(g_imagePath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  WriteScreenImage(fd);
  ::close(fd);
}

int RunOnHeadless(const std::function<int()>& programMain) {
  std::vector<uint16_t> keys;
  std::string error;
  if (!ParseKeyScript(Setting("KEYS"), keys, error)) {
    std::fprintf(stderr, "MERIDAN_KEYS: %s\n", error.c_str());
    return 2;
  }
  std::vector<ScriptStep> script(keys.begin(), keys.end());
  HeadlessFrontEnd frontEnd(std::move(script));
  // No terminal to give back, but the files and the screen image still go
  // out before a signal ends the run.
  CatchEndSignals();
  int code;
  try {
    code = RunHeadless(programMain, frontEnd);
  } catch (...) {
    dos::CloseAll();
    ReleaseEndSignals();
    throw;
  }
  dos::CloseAll();
  ReleaseEndSignals();
  std::string pagePath = Setting("PAGE");
  if (!pagePath.empty()) WritePlainFile(pagePath, ScreenText());
  std::string svgPath = Setting("PAGE_SVG");
  if (!svgPath.empty()) {
    // NO_COLOR: the page as a terminal without colours shows it.
    const char* noColour = std::getenv("NO_COLOR");
    WritePlainFile(svgPath, PageSvg(noColour != nullptr && *noColour != 0));
  }
  return code < 0 ? 0 : code;  // the script ran out: as if the keyboard went away
}

int RunOnTerminal(const std::function<int()>& programMain) {
  CatchEndSignals();
  TerminalFrontEnd terminal;
  g_terminal = &terminal;
  AttachFrontEnd(&terminal);
  auto giveBack = [&] {
    dos::CloseAll();  // every way out hands the files' pending bytes over first
    terminal.Restore();
    ReleaseEndSignals();
    AttachFrontEnd(nullptr);
    g_terminal = nullptr;
  };
  int code = 0;
  try {
    code = programMain();
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const KeyboardGone&) {
    code = 0;
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
  if (!terminal.Problem().empty()) {
    // The program could not be shown or its terminal went away.
    std::fprintf(stderr, "%s\n", terminal.Problem().c_str());
    code = 1;
  }
  return code;
}

}  // namespace

int RunProgram(int, char**, const std::function<int()>& programMain) {
  ResetMachine();
  std::string exe = OwnExecutable();
  if (!exe.empty()) SetOwnPath(DosPathOf(exe));
  std::string screen = Setting("SCREEN");
  if (!screen.empty()) LoadScreenImage(screen);
  std::snprintf(g_imagePath, sizeof g_imagePath, "%s", screen.c_str());
  SetSignalExitHook(WriteImageInSignal);
  SetSignalFilesHook(dos::EndFilesInSignal);
  // A write over the file-size limit fails (EFBIG, error 61 as a full disk)
  // instead of the kernel ending the program.
  ::signal(SIGXFSZ, SIG_IGN);

  std::string frontEnd = Setting("FRONTEND");
  int code;
  try {
    if (frontEnd == "headless") {
      code = RunOnHeadless(programMain);
    } else {
      if (!frontEnd.empty() && frontEnd != "terminal")
        std::fprintf(stderr, "MERIDAN_FRONTEND: unknown front end \"%s\", using the terminal\n", frontEnd.c_str());
      code = RunOnTerminal(programMain);
    }
  } catch (...) {
    if (!screen.empty()) SaveScreenImage(screen);
    SetSignalExitHook(nullptr);
    SetSignalFilesHook(nullptr);
    throw;
  }
  if (!screen.empty()) SaveScreenImage(screen);
  SetSignalExitHook(nullptr);
  SetSignalFilesHook(nullptr);
  g_imagePath[0] = 0;
  return code;
}

void SuspendTerminal() {
  if (g_terminal) g_terminal->Suspend();
}

void ResumeTerminal() {
  if (g_terminal) g_terminal->Resume();
}

}  // namespace platform
