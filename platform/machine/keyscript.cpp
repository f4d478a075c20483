// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine/keyscript.h"

#include <cctype>
#include <cstdlib>

#include "platform/machine/headless.h"
#include "platform/os/cp437.h"

namespace platform {
namespace {

// Turns a script text into BIOS key words. ParseKeyScript walks the text once: quoted stretches go
// through code page 437 to key::Char byte by byte, and other stretches up to the next blank go to
// NamedKey, which tries its table first and then the F, Ctrl, Alt and hexadecimal forms. Keys are
// appended as they are read, so after an error the vector still holds those before the bad word.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool NamedKey(const std::string& word, uint16_t& out) {
  struct Name {
    const char* name;
    uint16_t word;
  };
  static const Name names[] = {
      {"enter", key::Enter},
      {"esc", key::Esc},
      {"tab", key::Tab},
      {"space", key::Space},
      {"backspace", key::Backspace},
      {"bs", key::Backspace},
      {"up", key::Up},
      {"down", key::Down},
      {"left", key::Left},
      {"right", key::Right},
      {"pgup", key::PgUp},
      {"pgdn", key::PgDn},
      {"home", key::Home},
      {"end", key::End},
      {"ins", key::Ins},
      {"del", key::Del},
      {"ctrlleft", key::CtrlLeft},
      {"ctrlright", key::CtrlRight},
      {"f11", key::F11},
      {"f12", key::F12},
  };
  std::string w = Lower(word);
  for (const Name& n : names)
    if (w == n.name) {
      out = n.word;
      return true;
    }
  if (w.size() >= 2 && w.size() <= 3 && w[0] == 'f') {
    int n = std::atoi(w.c_str() + 1);
    // Comparing with the number written back rejects spellings such as "f05" or "f1x", which atoi
    // accepts. F10 gives 0x4400; F11 and F12 lie outside this run of scan codes and come from the
    // table.
    if (n >= 1 && n <= 10 && std::to_string(n) == w.substr(1)) {
      out = uint16_t((0x3A + n) << 8);
      return true;
    }
  }
  if (w.size() == 6 && w.compare(0, 5, "ctrl+") == 0 && std::isalpha(static_cast<unsigned char>(w[5]))) {
    out = key::Char(uint8_t(w[5] - 'a' + 1));
    return true;
  }
  if (w.size() == 5 && w.compare(0, 4, "alt+") == 0) {
    char c = w[4];
    if (c >= 'a' && c <= 'z') {
      // An Alt key has no character, so only the scan code stays: Alt+A is 0x1E00.
      out = uint16_t(key::Char(uint8_t(c)) & 0xFF00);
      return true;
    }
    if (c >= '1' && c <= '9') {
      // Alt with a digit has scan codes of its own, not the digit key's: 1 gives 0x7800, 9 gives
      // 0x8000, and 0 follows with 0x8100.
      out = uint16_t((0x78 + c - '1') << 8);
      return true;
    }
    if (c == '0') {
      out = 0x8100;
      return true;
    }
  }
  if (w.size() >= 3 && w.size() <= 6 && w.compare(0, 2, "0x") == 0) {
    char* end = nullptr;
    unsigned long v = std::strtoul(w.c_str() + 2, &end, 16);
    if (*end == 0 && v <= 0xFFFF) {
      out = uint16_t(v);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseKeyScript(const std::string& text, std::vector<uint16_t>& keys, std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if (c == '"') {
      std::string typed;
      size_t j = i + 1;
      bool closed = false;
      for (; j < text.size(); ++j) {
        if (text[j] == '\\' && j + 1 < text.size()) {
          // The byte after a backslash is taken literally, so \n types the letter n.
          typed += text[++j];
        } else if (text[j] == '"') {
          closed = true;
          break;
        } else {
          typed += text[j];
        }
      }
      if (!closed) {
        error = "unclosed quote at position " + std::to_string(i + 1);
        return false;
      }
      for (unsigned char b : Utf8ToCp437(typed)) keys.push_back(key::Char(b));
      // No blank is needed after the closing quote, so "ab"enter is two items, while a quote
      // inside a bare word belongs to that word.
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    std::string word = text.substr(i, j - i);
    uint16_t k;
    if (!NamedKey(word, k)) {
      error = "unknown key \"" + word + "\"";
      return false;
    }
    keys.push_back(k);
    i = j;
  }
  return true;
}

}  // namespace platform
