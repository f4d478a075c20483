// SPDX-License-Identifier: GPL-3.0-or-later
// A program linked as the manual viewer is, without the C++ library: the
// library's error exits that the headers call still throw what a caller
// can catch, with the library's own messages, and the run-time error
// guard still works. No test framework here: it would need the library.
// Prints each failed check and ends non-zero if there was one.
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/runerror.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what);
  ++g_failures;
}

// The message a statement ends with, or "" when it ends normally or with
// something else than a std::exception.
template <class F>
std::string MessageOf(F&& statement) {
  try {
    statement();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

int main() {
  std::vector<int> v;
  const std::string range = MessageOf([&] { (void)v.at(3); });
  Check(range.find("(which is 3) >= this->size() (which is 0)") != std::string::npos, "vector::at past the end");

  const std::string null = MessageOf([] { std::string s(static_cast<const char*>(nullptr)); });
  Check(null.find("null") != std::string::npos, "a string made from a null pointer");

  Check(!MessageOf([] { (void)std::string_view("abc").substr(4); }).empty(), "string_view::substr past the end");
  Check(MessageOf([] {
          std::function<void()> f;
          f();
        }) == "bad_function_call",
        "an empty function called");

  bool outOfMemory = false;
  try {
    std::vector<char> huge;
    huge.reserve(huge.max_size() + 1);
  } catch (const std::bad_alloc&) {
    outOfMemory = false;  // reserve past max_size is a length error, not this
  } catch (const std::exception& e) {
    outOfMemory = std::strstr(e.what(), "vector::reserve") != nullptr;
  }
  Check(outOfMemory, "vector::reserve past its limit");

  bool badAlloc = false;
  try {
    volatile size_t n = size_t(1) << 46;
    char* p = new char[n];
    delete[] p;
  } catch (const std::bad_alloc&) {
    badAlloc = true;
  }
  Check(badAlloc, "new of more memory than there is");

  // A run-time error raised and retried through the guard.
  int tries = 0;
  platform::ArmErrorHandler([](int number, int) { return number == 57; });
  platform::Guard(10, [&] {
    if (++tries < 3) platform::RaiseError(57);
  });
  platform::DisarmErrorHandler();
  Check(tries == 3, "the guard retries a raised error");

  if (g_failures == 0) std::printf("all passed\n");
  return g_failures == 0 ? 0 : 1;
}
