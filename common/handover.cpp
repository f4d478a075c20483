// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/handover.h"

#include <cstdlib>
#include <limits>

#include "common/placement.h"
#include "common/state.h"
#include "common/tables.h"
#include "platform/dos/dos.h"
#include "platform/os/runerror.h"

namespace common {
namespace {

constexpr int kEnd = -1;

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Reads the items of a file one by one, with one byte of look-ahead, so
// that CR LF counts as one line end.
class ItemReader {
 public:
  explicit ItemReader(const std::function<int()>& next) : next_(next) { Advance(); }

  // Skips leading blanks; false when the file ends before the item.
  bool StartItem() {
    while (IsBlank(c_)) Advance();
    return c_ != kEnd;
  }

  // The raw item up to the next comma or line end; a leading quote makes it
  // a quoted text that ends at the closing quote (commas inside are kept).
  // quoted tells which kind it was.
  std::string TakeItem(bool& quoted) {
    std::string text;
    quoted = c_ == '"';
    if (quoted) {
      Advance();
      while (c_ != kEnd && c_ != '"' && !IsLineEnd(c_)) {
        text += char(c_);
        Advance();
      }
      if (c_ == '"') Advance();
      // Anything between the closing quote and the separator is ignored.
      while (c_ != kEnd && c_ != ',' && !IsLineEnd(c_)) Advance();
    } else {
      while (c_ != kEnd && c_ != ',' && !IsLineEnd(c_)) {
        text += char(c_);
        Advance();
      }
      while (!text.empty() && IsBlank(text.back())) text.pop_back();
    }
    SkipSeparator();
    return text;
  }

 private:
  void Advance() { c_ = next_(); }
  void SkipSeparator() {
    if (c_ == ',') {
      Advance();
    } else if (c_ == '\r') {
      Advance();
      if (c_ == '\n') Advance();
    } else if (c_ == '\n') {
      Advance();
    }
  }

  const std::function<int()>& next_;
  int c_ = kEnd;
};

// Decimal integer with an optional sign; an empty item reads as 0.
int ToNumber(const std::string& text, bool quoted, int64_t low, int64_t high, int64_t& value) {
  if (quoted) return kErrTypeMismatch;
  value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return text.empty() ? 0 : kErrTypeMismatch;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return kErrTypeMismatch;
    value = value * 10 + (text[i] - '0');
    if (value > (int64_t(1) << 40)) return kErrOverflow;  // long before int64 could overflow
  }
  if (negative) value = -value;
  if (value < low || value > high) return kErrOverflow;
  return 0;
}

}  // namespace

int ParseHandOver(const std::function<int()>& nextByte, HandOver& out) {
  ItemReader in(nextByte);
  HandOver h;
  bool quoted = false;
  int64_t n = 0;
  auto number = [&](int64_t low, int64_t high) -> int {
    if (!in.StartItem()) return kErrInputPastEnd;
    std::string text = in.TakeItem(quoted);
    return ToNumber(text, quoted, low, high, n);
  };
  constexpr int64_t kLongMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kLongMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kIntMin = std::numeric_limits<int16_t>::min();
  constexpr int64_t kIntMax = std::numeric_limits<int16_t>::max();

  if (!in.StartItem()) return kErrInputPastEnd;
  h.DataFile = in.TakeItem(quoted);
  if (int e = number(kLongMin, kLongMax)) return e;
  h.RecordOffset = int32_t(n);
  if (int e = number(kLongMin, kLongMax)) return e;
  h.Unused = int32_t(n);
  if (int e = number(kIntMin, kIntMax)) return e;
  h.MenuTitle = int16_t(n);
  if (int e = number(kIntMin, kIntMax)) return e;
  h.MenuRow = int16_t(n);
  out = h;
  return 0;
}

int ParseHandOver(std::string_view text, HandOver& out) {
  size_t pos = 0;
  std::function<int()> next = [&]() -> int {
    if (pos >= text.size()) return kEnd;
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == 26) {  // end of a DOS text file
      pos = text.size();
      return kEnd;
    }
    ++pos;
    return c;
  };
  return ParseHandOver(next, out);
}

int CheckHandOverPlacement(const HandOver& h, int menuItems) {
  if (h.MenuTitle < 1 || h.MenuTitle > kHostMenuTitles) return kErrOutOfRange;
  if (h.MenuRow < 1 || !PlacesMenusOnScreen(h.MenuRow, menuItems)) return kErrOutOfRange;
  return 0;
}

std::string FormatHandOver(const HandOver& h) {
  return "\"" + h.DataFile + "\"," + std::to_string(h.RecordOffset) + "," + std::to_string(h.Unused) + "," +
         std::to_string(h.MenuTitle) + "," + std::to_string(h.MenuRow) + "\r\n";
}

bool LaunchCheck() { return dos::FindFirst(kHandOverName, 0); }

void ReadHandOver(int menuItems) {
  constexpr int kFile = 1;
  RT(dos::Open(kHandOverName, dos::Mode::Input, kFile));
  std::function<int()> next = [&]() -> int { return RT(dos::ReadByte(kFile)); };
  HandOver h;
  int error = ParseHandOver(next, h);
  if (error == 0) error = CheckHandOverPlacement(h, menuItems);
  if (error) RT(platform::RaiseError(error));
  RT(dos::Close(kFile));
  RT(dos::Kill(kHandOverName));
  Common().Items = h;
}

}  // namespace common
