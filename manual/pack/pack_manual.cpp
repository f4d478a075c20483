// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: checks the manual text and packs it into the program.
//
//   mrdn_pack_manual manual_text.txt manual_store.cpp
//
// The text is kept in the repository as UTF-8 with ordinary line ends; the
// program reads it as code page 437 lines ended by a carriage return, with
// byte 26 after the end marker. This step converts it, and refuses (with
// the file name, the line number and the reason) a line that is not a
// quoted item of exactly 76 characters, a character without a code page
// 437 code, a chapter key of the topic menus without its heading line, or a
// manual whose last chapter is not the one the package stores last.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "manual/chapters.h"
#include "platform/os/cp437.h"

namespace {

constexpr size_t kWidth = 76;

struct Checker {
  std::string file;
  int errors = 0;
  void Error(int line, const std::string& why) {
    std::cerr << file << ":" << line << ": error: " << why << "\n";
    ++errors;
  }
};

// The manual as read: the stored bytes, and the lines of the manual (the
// quoted values) with the source line each came from.
struct Manual {
  std::string stored;
  std::vector<std::string> values;
  std::vector<int> sourceLine;
  int lastLine = 0;  // source lines read
};

// One source line, checked and converted: its value goes into the manual,
// its bytes into the stored text. true when it was the end marker.
bool TakeLine(const std::string& utf8, int lineNo, Checker& check, Manual& m) {
  std::string bytes = platform::Utf8ToCp437(utf8);
  if (platform::Cp437ToUtf8(bytes) != utf8) {
    check.Error(lineNo, "a character without a code page 437 code");
    return false;
  }
  for (unsigned char c : bytes)
    if (c == 13 || c == 10 || c == 26) check.Error(lineNo, "a character that would end the stored line or text");

  size_t q = bytes.find_first_not_of(" \t");
  if (q == std::string::npos || bytes[q] != '"') {
    check.Error(lineNo, "a manual line must be a quoted item: \"...\"");
    return false;
  }
  size_t close = bytes.find('"', q + 1);
  if (close == std::string::npos) {
    check.Error(lineNo, "no closing quote (a manual line cannot hold a double quote)");
    return false;
  }
  std::string value = bytes.substr(q + 1, close - q - 1);
  m.stored += bytes;
  m.stored += '\r';
  if (value.compare(0, 7, "<einde>") == 0) return true;
  if (value.size() != kWidth)
    check.Error(lineNo, "line is " + std::to_string(value.size()) + " characters long, not 76");
  m.values.push_back(value);
  m.sourceLine.push_back(lineNo);
  return false;
}

// Every line of the text up to the end marker; after it only blank lines.
Manual ReadLines(const std::string& text, Checker& check) {
  Manual m;
  bool ended = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string utf8 = text.substr(pos, end - pos);
    pos = end + 1;
    ++m.lastLine;
    if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
    if (ended) {
      if (utf8.find_first_not_of(" \t") != std::string::npos)
        check.Error(m.lastLine, "text after the end marker \"<einde>\" is never read");
      continue;
    }
    ended = TakeLine(utf8, m.lastLine, check, m);
  }
  if (!ended) check.Error(m.lastLine, "no end marker \"<einde>\" after the last manual line");
  m.stored += char(26);
  return m;
}

// Chapters: one heading line per key; the first line holding a menu's key
// must be that chapter's heading line, since the viewer opens the chapter
// there; the last chapter is the one the package stores last.
void CheckChapters(const Manual& m, Checker& check) {
  std::string lastHeading;
  std::map<std::string, int> headings;
  for (size_t i = 0; i < m.values.size(); ++i) {
    const std::string& v = m.values[i];
    if (v.size() >= 5 && v[0] == '<' && v[4] == '>') {
      std::string key = v.substr(0, 5);
      if (headings.count(key)) check.Error(m.sourceLine[i], "chapter " + key + " has a second heading line");
      else headings[key] = int(i);
      lastHeading = key;
    }
  }
  manual::ForEachChapterKey([&](std::string_view k) {
    std::string key(k);
    for (size_t i = 0; i < m.values.size(); ++i) {
      if (m.values[i].find(key) == std::string::npos) continue;
      if (m.values[i].compare(0, 5, key) != 0)
        check.Error(m.sourceLine[i], "chapter key " + key + " occurs here before its heading line");
      return;
    }
    check.Error(m.lastLine, "no heading line for chapter " + key + ", which the topic menus ask for");
  });
  if (!lastHeading.empty() && lastHeading != manual::kLastChapter)
    check.Error(m.lastLine, "the last chapter must be " + std::string(manual::kLastChapter) + ", not " + lastHeading);
}

// The stored bytes as a C++ array for the program.
bool WriteStore(const std::string& path, const std::string& source, const std::string& stored) {
  std::ofstream out(path, std::ios::binary);
  out << "// Generated from " << source << " by mrdn_pack_manual: do not edit.\n"
      << "#include \"manual/manual_store.h\"\n\nnamespace manual {\n"
      << "extern const unsigned char kStoredManual[] = {\n";
  char hex[8];
  for (size_t i = 0; i < stored.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%u,", unsigned(static_cast<unsigned char>(stored[i])));
    out << hex << ((i % 24 == 23) ? "\n" : "");
  }
  out << "};\nextern const size_t kStoredManualSize = " << stored.size() << ";\n}  // namespace manual\n";
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mrdn_pack_manual TEXT OUTPUT.cpp\n";
    return 2;
  }
  Checker check{argv[1]};
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": error: cannot read the manual text\n";
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();

  const Manual m = ReadLines(buf.str(), check);
  CheckChapters(m, check);
  if (check.errors) {
    std::cerr << check.file << ": " << check.errors << " error(s) in the manual text\n";
    return 1;
  }
  if (!WriteStore(argv[2], check.file, m.stored)) {
    std::cerr << argv[2] << ": error: cannot write the packed manual\n";
    return 1;
  }
  return 0;
}
