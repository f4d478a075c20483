// SPDX-License-Identifier: GPL-3.0-or-later
// For a program that loads no C++ library (the manual viewer: loading the
// library's shared object would take longer than all the rest of its
// start-up). The language support (exceptions, new and delete) is GCC's
// archive of it; what the standard headers call besides are the library's
// error exits, defined here as the library defines them: running out of
// memory throws std::bad_alloc or std::bad_array_new_length; a container
// grown past its limit, a bad index or an empty function called (faults of
// the program, which the library throws as std::logic_error and its kin)
// throws LibraryFault with the library's message, which ends the program
// through std::terminate as those do, after the terminal is given back.
#include <bits/functexcept.h>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>

namespace platform {
namespace {

class LibraryFault : public std::exception {
 public:
  explicit LibraryFault(const char* what) { std::snprintf(what_, sizeof what_, "%s", what ? what : ""); }
  const char* what() const noexcept override { return what_; }

 private:
  char what_[256];
};

}  // namespace
}  // namespace platform

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_function_call() { throw platform::LibraryFault("bad_function_call"); }
void __throw_logic_error(const char* what) { throw platform::LibraryFault(what); }
void __throw_domain_error(const char* what) { throw platform::LibraryFault(what); }
void __throw_invalid_argument(const char* what) { throw platform::LibraryFault(what); }
void __throw_length_error(const char* what) { throw platform::LibraryFault(what); }
void __throw_out_of_range(const char* what) { throw platform::LibraryFault(what); }
void __throw_runtime_error(const char* what) { throw platform::LibraryFault(what); }
void __throw_range_error(const char* what) { throw platform::LibraryFault(what); }
void __throw_overflow_error(const char* what) { throw platform::LibraryFault(what); }
void __throw_underflow_error(const char* what) { throw platform::LibraryFault(what); }

void __throw_out_of_range_fmt(const char* format, ...) {
  char what[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  throw platform::LibraryFault(what);
}

}  // namespace std
