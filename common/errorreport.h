// SPDX-License-Identifier: GPL-3.0-or-later
// The run-time error report: a framed window in the middle of the screen
// with the message for the error number, the failing statement's address
// and the choice "(S)top or (R)etry".
#pragma once

#include <string>

namespace common {

// The stored "number,message" lines turned into the error table.
void BuildErrorTable();

// "Error" + number + " : " + message + ". " + "(S)top or (R)etry".
std::string ErrorReportMessage(int number);

// Where MessageBox puts a message: one line when it fits, otherwise two
// lines split at the last blank at or before character 74.
struct MessageLayout {
  int Left = 0, Width = 0, Height = 0;
  std::string Line1, Line2;
};
MessageLayout LayOutMessage(const std::string& message);

// Shows message in the report window, waits for S, s, R or r, removes the
// window and returns the key.
void MessageBox(const std::string& message, std::string& answer);
// The report for the current error (number and address in the common state).
void ErrorReport(std::string& answer);

// Arms the program's handler: Stop takes the exit path, Retry repeats the
// failed statement.
void ArmReportHandler();

}  // namespace common
