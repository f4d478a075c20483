// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/document.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "manual/state.h"
#include "platform/os/runerror.h"

namespace manual {
namespace {

constexpr std::string_view kEndMarker = "<einde>";
constexpr char kCr = 13, kLf = 10, kEndOfText = 26;

bool IsEndMarker(std::string_view value) { return value.substr(0, kEndMarker.size()) == kEndMarker; }

// The line count is a 16-bit integer: a 32768th manual line overflows
// (error 6). The counting pass counts the end marker as well.
void CountLine(int& n) {
  if (n > 32767) platform::RaiseError(6);
  ++n;
}

void CreateLineTable(int n) {
  try {
    Viewer().lines.assign(size_t(n) + 1, std::string_view());
    Viewer().lineText.clear();
  } catch (const std::bad_alloc&) {
    platform::RaiseError(7);
  }
}

void StoreLine(int n, std::string&& value) {
  ViewerState& v = Viewer();
  try {
    if (size_t(n) >= v.lines.size()) v.lines.resize(size_t(n) + 1);
    v.lineText.push_back(std::move(value));  // a deque: the lines before stay where they are
    v.lines[size_t(n)] = v.lineText.back();
  } catch (const std::bad_alloc&) {
    platform::RaiseError(7);
  }
}

}  // namespace

void RestoreManual() { Viewer().readPos = 0; }

namespace {

// The value of the stored line at p (a quoted item or the line as it is)
// and where the next line starts; false at the end of the data.
bool StoredItem(std::string_view s, size_t p, std::string_view& item, size_t& next) {
  if (p >= s.size() || s[p] == kEndOfText) return false;
  // Lines end in CR: find it by memchr, then the first LF or end of text
  // before it, if any.
  const char* from = s.data() + p;
  size_t left = s.size() - p;
  const void* cr = std::memchr(from, kCr, left);
  size_t end = cr ? size_t(static_cast<const char*>(cr) - s.data()) : s.size();
  for (char stop : {kLf, kEndOfText})
    if (const void* q = std::memchr(from, stop, end - p)) end = size_t(static_cast<const char*>(q) - s.data());
  std::string_view line = s.substr(p, end - p);
  next = end;
  if (next < s.size() && s[next] == kCr) ++next;
  if (next < s.size() && s[next] == kLf) ++next;

  size_t q = 0;
  while (q < line.size() && (line[q] == ' ' || line[q] == '\t')) ++q;
  item = line.substr(q);
  if (!item.empty() && item[0] == '"') {
    item.remove_prefix(1);
    size_t close = item.find('"');
    if (close != std::string_view::npos) item = item.substr(0, close);
  }
  return true;
}

bool IsEndMarkerItem(std::string_view item) { return item.substr(0, kEndMarker.size()) == kEndMarker; }

}  // namespace

void ReadStoredLine(std::string& value) {
  ViewerState& v = Viewer();
  std::string_view item;
  size_t next = 0;
  if (!StoredItem(v.store, v.readPos, item, next)) platform::RaiseError(4);  // out of data
  value.assign(item);
  v.readPos = next;  // only a successful read moves on, so Retry reads the same line
}

namespace {

// A well-formed store, read in one pass: the lines up to the end marker,
// or false where the careful reading below must meet an error.
bool LoadWholeStore() {
  ViewerState& v = Viewer();
  std::vector<std::string_view> items;
  items.reserve(1024);
  size_t p = 0, next = 0;
  std::string_view item;
  for (;;) {
    if (items.size() >= 32767) return false;                // the count would overflow
    if (!StoredItem(v.store, p, item, next)) return false;  // out of data
    items.push_back(item);
    p = next;
    if (IsEndMarkerItem(item)) break;
  }
  const int n = int(items.size());
  RT(CreateLineTable(n));
  for (int i = 1; i <= n; ++i) v.lines[size_t(i)] = items[size_t(i - 1)];
  v.readPos = p;
  v.lineCount = int16_t(n - 1);
  return true;
}

}  // namespace

void LoadManual() {
  ViewerState& v = Viewer();
  if (LoadWholeStore()) return;
  std::string value;

  RestoreManual();
  int n = 0;
  do {
    RT(CountLine(n));
    RT(ReadStoredLine(value));
  } while (!IsEndMarker(value));

  RT(CreateLineTable(n));

  RestoreManual();
  n = 0;
  do {
    ++n;
    RT(ReadStoredLine(value));
    StoreLine(n, std::move(value));
  } while (!IsEndMarker(v.lines[size_t(n)]));
  --n;
  v.lineCount = int16_t(n);
}

int FindChapter(const std::string& key) {
  const ViewerState& v = Viewer();
  for (int i = 1; i <= v.lineCount; ++i)
    if (v.lines[size_t(i)].find(key) != std::string_view::npos) return i;
  return 0;
}

bool IsHeading(std::string_view line) { return line.size() >= 5 && line[0] == '<' && line[4] == '>'; }

std::string HeadingForm(std::string_view line) { return std::string(line.substr(5)) + "     "; }

int LineCount() { return Viewer().lineCount; }

std::string_view Line(int i) { return Viewer().lines[size_t(i)]; }

}  // namespace manual
