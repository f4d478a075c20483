// SPDX-License-Identifier: GPL-3.0-or-later
// How a program runs on the machine.
#pragma once

#include <functional>

namespace platform {

// Entry of a program: resets the machine, sets the own path (environment
// block) from the executable, loads the screen image that a launcher handed
// over (MERIDAN_SCREEN), attaches the terminal front end (or the headless
// one when MERIDAN_FRONTEND=headless, keys from MERIDAN_KEYS), runs
// programMain, and on every way out (return, ProgramEnd, KeyboardGone,
// SIGINT, SIGTERM, SIGHUP) restores the terminal and writes the screen image
// back. The terminal is only taken over when the page is first shown, so a
// program that only prints a line (standalone path) never touches it.
// Returns the exit code.
int RunProgram(int argc, char** argv, const std::function<int()>& programMain);

// Around a child program in the same terminal (the launcher): give the
// terminal back as it was, and take it again afterwards with a full redraw.
void SuspendTerminal();
void ResumeTerminal();

}  // namespace platform
