#include "platform/program.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/runerror.h"

namespace platform {

// First cut without a terminal: programs run until they wait for a key.
// The terminal front end replaces this.
int RunProgram(int, char**, const std::function<int()>& programMain) {
  ResetMachine();
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    SetOwnPath(DosPathOf(exe));
  }
  std::string screen = Setting("SCREEN");
  if (!screen.empty()) LoadScreenImage(screen);
  int code;
  try {
    code = programMain();
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const KeyboardGone&) {
    code = 0;
  }
  if (!screen.empty()) SaveScreenImage(screen);
  return code;
}

void SuspendTerminal() {}
void ResumeTerminal() {}

}  // namespace platform
