// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard input, the last-key query on the BIOS keyboard buffer, the mouse
// (switched off by both programs) and the file probe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace toolkit {

// Waits until a key is waiting, then takes it: one character for an
// ordinary key, character 0 followed by the scan code for an extended key.
std::string WaitKey();
void WaitKey(std::string& key);

// The toolkit key reader used inside menus and editors.
struct KeyPress {
  uint16_t word = 0;  // low byte character (0 extended), high byte scan code
  uint8_t shift = 0;  // BIOS shift state; Alt (08h) forced when the scan code is 0
  uint8_t Char() const { return uint8_t(word & 0xFF); }
  uint8_t Scan() const { return uint8_t(word >> 8); }
};
KeyPress ReadKey();
// The hook the key reader calls before each poll (does nothing by default).
void SetIdleHook(std::function<void()> hook);

// The key most recently taken from the BIOS keyboard buffer: its character
// code when 1..127, otherwise its scan code.
int LastKey();

// Empties the BIOS keyboard buffer and puts up to 15 key words into it.
void PutKeys(const uint16_t* keys, int count);

// Mouse: reset at initialisation, then switched off for the run.
void MouseReset();
void MouseOff();
bool MouseInUse();

// -1 when DOS finds an entry matching spec (normal, read-only, hidden,
// system, directory or archive), 0 otherwise.
int FileExists(const std::string& spec);

}  // namespace toolkit
