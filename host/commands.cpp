// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/commands.h"

#include <cstdio>
#include <cstdlib>

#include "common/placement.h"
#include "common/station_file.h"
#include "common/tables.h"
#include "host/host_screen.h"
#include "host/launch.h"
#include "host/setup_command.h"
#include "platform/machine/machine.h"
#include "platform/os/command_line.h"
#include "platform/os/file_lock.h"
#include "toolkit/screen.h"

namespace host {
namespace {

const char* const kUsage =
    "usage: meridan                      the host screen; its menus start the options\n"
    "       meridan setup [--call CALL] [--locator LOCATOR] [--date-format N] [--language N]\n"
    "                                    writes the station data file MERIDAN.DAT here\n"
    "       meridan start MRDN_E01|MRDN_E02 [--title N] [--row R]\n"
    "                                    starts one option as the menu would (title 1..7,\n"
    "                                    row in that pull-down) and ends with its status\n"
    "       meridan COMMAND --help       what a command takes\n"
    "       meridan --version            the launcher's version\n";

const char* const kStartUsage =
    "usage: meridan start MRDN_E01|MRDN_E02 [--title N] [--row R]\n"
    "Starts one option as the host's menu would: the host screen with the pull-down\n"
    "of title N (default: where the option sits in the menus) and row R in it, the\n"
    "hand-over file, the option; ends with the option's exit status.\n"
    "  --title N  1 Logbook, 2 Files, 3 Settings, 4 Calculate, 5 Various, 6 Info, 7 End\n"
    "  --row R    the chosen item's row in that pull-down (1 = first; 1 to 22)\n";

bool ParseInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != 0) return false;
  value = int(v);
  return true;
}

// "1 Logbook, 2 Files, ...": the titles a --title may name.
std::string TitleList() {
  std::string list;
  for (int t = 1; t <= 7; ++t) {
    std::string name(common::HostMenuTitle[size_t(t)]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    list += (t > 1 ? ", " : "") + std::to_string(t) + " " + name;
  }
  return list;
}

// The items of each option's main pull-down (the manual's six topic
// groups, the editor's seven actions menu): the rows its menus fit under.
int MainMenuItems(const std::string& program) { return program == "MRDN_E01" ? 6 : 7; }

// The first and last hand-over row that puts the option's menus on the
// screen, as the option itself checks it.
void RowRange(const std::string& program, int& first, int& last) {
  first = 0;
  last = 0;
  for (int row = 1; row <= 25; ++row) {
    if (!common::PlacesMenusOnScreen(row, MainMenuItems(program))) continue;
    if (first == 0) first = row;
    last = row;
  }
}

// The station data file must be a file the options can read, or absent.
bool StationFileUsable() {
  const std::string problem = common::DataFileProblem(common::kDataFileName);
  if (problem.empty()) return true;
  std::fprintf(stderr, "meridan: %s\n", problem.c_str());
  return false;
}

}  // namespace

bool HoldFolder() {
  platform::LockHolder holder;
  if (platform::TakeLock(platform::LauncherLockPath(), "meridan", false, &holder) != platform::LockResult::Held)
    return true;
  std::fprintf(stderr,
               "meridan: another launcher (process %ld) runs in this folder; one launcher a folder, as "
               "both would use its hand-over file $\n",
               holder.pid);
  return false;
}

void LeaveFolder() { platform::DropLock(platform::LauncherLockPath()); }

namespace {

// What "start" was told: the option and the title and row it runs under
// (0 and -1 when not given).
struct StartRequest {
  std::string program;
  int title = 0, row = -1;
};

// The arguments after "start" into request; -1 when they parse, otherwise
// the exit status, the usage or the message printed.
int ParseStart(const std::vector<std::string>& args, StartRequest& request) {
  int& title = request.title;
  int& row = request.row;
  const option longs[] = {{"title", required_argument, nullptr, 't'},
                          {"row", required_argument, nullptr, 'r'},
                          {"help", no_argument, nullptr, 'h'},
                          {nullptr, 0, nullptr, 0}};
  platform::CommandLine line("start", args);
  for (int c; (c = line.Next(":h", longs)) != -1;) {
    if (c == 'h') {
      std::fputs(kStartUsage, stdout);
      return 0;
    }
    if (c == ':') {
      std::fprintf(stderr, "meridan start: %s needs a whole number\n%s", line.Refused().c_str(), kStartUsage);
      return 2;
    }
    if (c == '?') {
      std::fprintf(stderr, "meridan start: unknown argument \"%s\"\n%s", line.Refused().c_str(), kStartUsage);
      return 2;
    }
    if (!ParseInt(line.Value(), c == 't' ? title : row)) {
      std::fprintf(stderr, "meridan start: %s needs a whole number, not \"%s\"\n", c == 't' ? "--title" : "--row",
                   line.Value().c_str());
      return 2;
    }
    if (c == 't' && (title < 1 || title > 7)) {
      std::fprintf(stderr, "meridan start: there is no menu title %d; the titles are %s\n", title,
                   TitleList().c_str());
      return 2;
    }
  }
  const std::vector<std::string> operands = line.Operands();
  if (operands.empty()) {
    std::fprintf(stderr, "meridan start: which option? MRDN_E01 (manual) or MRDN_E02 (prefix list)\n%s", kStartUsage);
    return 2;
  }
  const std::string program = operands[0];
  if (program != "MRDN_E01" && program != "MRDN_E02") {
    std::fprintf(stderr, "meridan start: unknown option \"%s\" (MRDN_E01 or MRDN_E02)\n", program.c_str());
    return 2;
  }
  if (operands.size() > 1) {
    std::fprintf(stderr, "meridan start: unknown argument \"%s\"\n%s", operands[1].c_str(), kStartUsage);
    return 2;
  }
  request.program = program;
  return -1;
}

}  // namespace

int StartCommand(const std::vector<std::string>& args) {
  StartRequest request;
  if (int status = ParseStart(args, request); status >= 0) return status;
  const std::string& program = request.program;
  int title = request.title, row = request.row;
  // Where the host's menus hold each option: Info / Users manual, Files /
  // Prefix list.
  if (title == 0) title = program == "MRDN_E01" ? 6 : 2;
  if (row == -1) row = program == "MRDN_E01" ? 1 : 3;
  // A row the option cannot place its menus under would end it with a
  // run-time error: it is refused here, as a title is.
  int first = 0, last = 0;
  RowRange(program, first, last);
  if (row < first || row > last) {
    std::fprintf(stderr, "meridan start: there is no row %d for the menus of %s; the rows are %d to %d\n", row,
                 program.c_str(), first, last);
    return 2;
  }
  if (!StationFileUsable()) return 1;
  if (!HoldFolder()) return 1;
  struct Leave {
    ~Leave() { LeaveFolder(); }
  } leave;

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
    return r.HandOverFailed ? 1 : 127;
  }
  if (r.HandOverLeft) std::fprintf(stderr, "meridan start: %s did not take the hand-over file\n", program.c_str());
  if (!r.Returned.empty()) std::printf("%s\n", r.Returned.c_str());
  return r.Status;
}

int Dispatch(const std::vector<std::string>& args, bool& menu) {
  menu = false;
  const option longs[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  platform::CommandLine line("meridan", args);
  // "+": options after the command word are the command's own.
  for (int c; (c = line.Next("+:h", longs)) != -1;) {
    if (c == 'h') {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (c == 'V') {
      std::printf("meridan %s\n", MRDN_VERSION);
      return 0;
    }
    std::fprintf(stderr, "meridan: unknown option \"%s\"\n%s", line.Refused().c_str(), kUsage);
    return 2;
  }
  const std::vector<std::string> operands = line.Operands();
  if (operands.empty()) {
    if (!StationFileUsable() || !HoldFolder()) return 1;
    menu = true;
    return 0;
  }
  const std::vector<std::string> rest(operands.begin() + 1, operands.end());
  if (operands[0] == "setup") return SetupCommand(rest);
  if (operands[0] == "start") return StartCommand(rest);
  if (operands[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "meridan: unknown command \"%s\"\n%s", operands[0].c_str(), kUsage);
  return 2;
}

}  // namespace host
