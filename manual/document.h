// SPDX-License-Identifier: GPL-3.0-or-later
// The manual held as fixed-width lines divided into numbered chapters.
//
// Stored form: code page 437 lines, each ended by a carriage return, each a
// quoted item ("...": the value runs from the opening quote to the next
// quote or the line end; what follows the closing quote is ignored), 76
// characters per manual line, ended by a line whose value begins with
// "<einde>", the whole store ended by byte 26. A heading line carries "<"
// in column 1 and ">" in column 5 around its chapter number ("< 11>").
#pragma once

#include <string>
#include <string_view>

namespace manual {

constexpr int kLineWidth = 76;

// Fills the line table and the line count from the stored text, in a
// counting and a loading pass. A store without end marker runs the reader
// past its end: run-time error 4 (out of data).
void LoadManual();

// Reader over the stored text: back to the first manual line, and the value
// of the next stored line (run-time error 4 past the end).
void RestoreManual();
void ReadStoredLine(std::string& value);

// Smallest line index 1..line count whose line contains key; 0 when none
// does or the manual is empty.
int FindChapter(const std::string& key);

// Character 1 is "<" and character 5 is ">".
bool IsHeading(std::string_view line);
// The title (characters 6 on) followed by five blanks: 76 wide again.
std::string HeadingForm(std::string_view line);

// Line count and line i (1..line count) of the table.
int LineCount();
std::string_view Line(int i);

}  // namespace manual
