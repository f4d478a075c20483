// SPDX-License-Identifier: GPL-3.0-or-later
// File statements that an end signal must not cut in two ("uncut"): the
// cache between two statements holds whole records, so SIGINT, SIGTERM and
// SIGHUP wait while one runs. EnterUncut and LeaveUncut bracket each
// statement (they nest); the LeaveUncut that ends the outermost one ends
// the program as the signal would have. Part of the machine, not of a front
// end: every program that writes files counts its statements here, and the
// one that catches the signals (the terminal front end) says how to end.
#pragma once

namespace platform {

void EnterUncut();
void LeaveUncut();

// For a signal handler: true when a file statement runs, and the signal is
// kept for its end; false when the handler ends the program itself.
bool DeferEndSignal(int sig);
// How to end on a deferred signal (called outside signal context, from
// LeaveUncut). Without one a deferred signal is forgotten.
void SetDeferredEnd(void (*end)(int sig));

}  // namespace platform
