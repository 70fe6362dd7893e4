// Linked into the Windows programs only (not the tests): replaces the parts
// of the static C++ runtime that would otherwise pull its name demangler,
// printf and the string-carrying exception classes into every program.
#include <cstdlib>
#include <new>
#include <string>

namespace __gnu_cxx {

// The default terminate handler demangles the exception's type and prints it
// to a console these windowed programs do not have.
void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

namespace std {

// The library's own versions build exception objects carrying a message
// string. A too-large request is an allocation that cannot be met, so it
// throws std::bad_alloc, which the allocation sites already handle; the other
// reasons are program errors that no caller catches, and end the program as
// an uncaught exception would.
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_alloc(); }
void __throw_length_error(const char*) { throw bad_alloc(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_domain_error(const char*) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_runtime_error(const char*) { abort(); }
void __throw_range_error(const char*) { abort(); }
void __throw_overflow_error(const char*) { abort(); }
void __throw_underflow_error(const char*) { abort(); }
void __throw_bad_cast() { abort(); }
void __throw_bad_typeid() { abort(); }
void __throw_bad_exception() { abort(); }

}  // namespace std

// The library's wstring-inst object holds every member of std::wstring, and
// the programs call few of them. Instantiated here, from link-time code, the
// class keeps only the members a program calls, and the library's object is
// not linked.
template class std::basic_string<wchar_t>;
