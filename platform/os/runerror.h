// SPDX-License-Identifier: GPL-3.0-or-later
// Run-time errors: a failing machine operation raises an error number (the
// DOS numbers of ErrorNumberOfErrno, or the program's own, as 5 for an
// illegal function call); program code runs each statement that can fail
// inside one guard, so the armed handler can show the report and then
// repeat that statement (Retry) or take the exit path (Stop).
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace platform {

// Raised by the machine layer. Caught only by Guard.
struct RuntimeError {
  int number;
};

// The program ends (exit path, Stop, or the plain error line); unwinds to
// the program's entry, which returns code to the system.
struct ProgramEnd {
  int code;
};

[[noreturn]] void RaiseError(int number);
// Error number of the run-time for a Linux errno.
int ErrorNumberOfErrno(int err);

// The handler answers true for Retry. For Stop it takes the exit path
// itself (which throws ProgramEnd) or returns false, after which Guard ends
// the program with code 0.
using ErrorHandler = std::function<bool(int number, int address)>;
void ArmErrorHandler(ErrorHandler handler);
void DisarmErrorHandler();
bool ErrorHandlerArmed();

// Before the handler is armed (and for errors inside the handler) a failure
// prints this one plain line and ends the program with a non-zero status.
[[noreturn]] void PlainErrorEnd(int number, int address);

namespace detail {
bool HandleError(int number, int address);  // true = repeat the statement
}

// Runs one statement; address identifies it in the report.
template <class F>
decltype(auto) Guard(int address, F&& statement) {
  for (;;) {
    try {
      return statement();
    } catch (const RuntimeError& e) {
      if (!detail::HandleError(e.number, address)) throw ProgramEnd{0};
    }
  }
}

}  // namespace platform

// RT(statement), "run-time guarded": the statement runs inside Guard, its
// source line its address in the error report, and Retry runs the whole
// statement again; its value is the statement's, as in
// `const int64_t n = RT(dos::Length(kFile));`. Every call into the machine
// that can fail is written this way.
#define RT(...) ::platform::Guard(__LINE__, [&]() -> decltype(auto) { return __VA_ARGS__; })
