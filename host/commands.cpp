#include "host/commands.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_screen.h"
#include "host/launch.h"
#include "host/station_file.h"
#include "platform/machine.h"
#include "toolkit/screen.h"

namespace host {
namespace {

const char* const kUsage =
    "usage: meridan                      the host screen; its menus start the options\n"
    "       meridan setup --call CALL --locator LOCATOR [--date-format N] [--language N]\n"
    "                                    writes the station data file MERIDAN.DAT here\n"
    "       meridan start MRDN_E01|MRDN_E02 [--title N] [--row R]\n"
    "                                    starts one option as the menu would (title 1..7,\n"
    "                                    row in that pull-down) and ends with its status\n";

bool ParseInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != 0) return false;
  value = int(v);
  return true;
}

}  // namespace

int StartCommand(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "meridan start: which option? MRDN_E01 (manual) or MRDN_E02 (prefix list)\n%s", kUsage);
    return 2;
  }
  const std::string program = args[0];
  int title, row;
  if (program == "MRDN_E01") {
    title = 6;  // Info / Users manual
    row = 1;
  } else if (program == "MRDN_E02") {
    title = 2;  // Files / Prefix list
    row = 3;
  } else {
    std::fprintf(stderr, "meridan start: unknown option \"%s\" (MRDN_E01 or MRDN_E02)\n", program.c_str());
    return 2;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--title" && a != "--row") {
      std::fprintf(stderr, "meridan start: unknown argument \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
    // Values outside the host's menus are passed on as they are: the option
    // itself refuses them.
    if (i + 1 >= args.size() || !ParseInt(args[i + 1], a == "--title" ? title : row)) {
      std::fprintf(stderr, "meridan start: %s needs a whole number\n", a.c_str());
      return 2;
    }
    ++i;
  }

  // The host's screen as it would stand when the option was chosen.
  platform::ResetMachine();
  toolkit::InitToolkit();
  ResetHost();
  LoadStation();
  DrawHostScreen();
  ShowPullDown(title, row);

  LaunchResult r = LaunchOption(program, title, row, false);
  if (!r.Started) {
    std::fprintf(stderr, "meridan start: %s\n", r.Messages.c_str());
    return 127;
  }
  if (r.HandOverLeft) std::fprintf(stderr, "meridan start: %s did not take the hand-over file\n", program.c_str());
  if (!r.Returned.empty()) std::printf("%s\n", r.Returned.c_str());
  return r.Status;
}

int Dispatch(const std::vector<std::string>& args, bool& menu) {
  menu = false;
  if (args.empty()) {
    menu = true;
    return 0;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "setup") return SetupCommand(rest);
  if (args[0] == "start") return StartCommand(rest);
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "meridan: unknown command \"%s\"\n%s", args[0].c_str(), kUsage);
  return 2;
}

}  // namespace host
