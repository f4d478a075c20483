#include "manual/document.h"

#include <new>
#include <string_view>

#include "manual/state.h"
#include "platform/runerror.h"

namespace manual {
namespace {

constexpr std::string_view kEndMarker = "<einde>";
constexpr char kCr = 13, kLf = 10, kEndOfText = 26;

bool IsEndMarker(const std::string& value) { return value.compare(0, kEndMarker.size(), kEndMarker) == 0; }

// The line count is a 16-bit integer: a 32768th manual line overflows
// (error 6). The counting pass counts the end marker as well.
void CountLine(int& n) {
  if (n > 32767) platform::RaiseError(6);
  ++n;
}

void CreateLineTable(int n) {
  try {
    Viewer().lines.assign(size_t(n) + 1, std::string());
  } catch (const std::bad_alloc&) {
    platform::RaiseError(7);
  }
}

void StoreLine(int n, std::string&& value) {
  auto& lines = Viewer().lines;
  try {
    if (size_t(n) >= lines.size()) lines.resize(size_t(n) + 1);
    lines[size_t(n)] = std::move(value);
  } catch (const std::bad_alloc&) {
    platform::RaiseError(7);
  }
}

}  // namespace

void RestoreManual() { Viewer().readPos = 0; }

void ReadStoredLine(std::string& value) {
  ViewerState& v = Viewer();
  std::string_view s = v.store;
  size_t p = v.readPos;
  if (p >= s.size() || s[p] == kEndOfText) platform::RaiseError(4);  // out of data
  size_t end = p;
  while (end < s.size() && s[end] != kCr && s[end] != kLf && s[end] != kEndOfText) ++end;
  std::string_view line = s.substr(p, end - p);
  size_t next = end;
  if (next < s.size() && s[next] == kCr) ++next;
  if (next < s.size() && s[next] == kLf) ++next;

  size_t q = 0;
  while (q < line.size() && (line[q] == ' ' || line[q] == '\t')) ++q;
  std::string_view item = line.substr(q);
  if (!item.empty() && item[0] == '"') {
    item.remove_prefix(1);
    size_t close = item.find('"');
    if (close != std::string_view::npos) item = item.substr(0, close);
  }
  value.assign(item);
  v.readPos = next;  // only a successful read moves on, so Retry reads the same line
}

void LoadManual() {
  ViewerState& v = Viewer();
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
    if (v.lines[size_t(i)].find(key) != std::string::npos) return i;
  return 0;
}

bool IsHeading(const std::string& line) { return line.size() >= 5 && line[0] == '<' && line[4] == '>'; }

std::string HeadingForm(const std::string& line) { return line.substr(5) + "     "; }

int LineCount() { return Viewer().lineCount; }

const std::string& Line(int i) { return Viewer().lines[size_t(i)]; }

}  // namespace manual
