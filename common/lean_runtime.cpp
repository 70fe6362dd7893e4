// Linked into the Windows programs only (not the tests). Their code is built
// without exceptions: no program catches one, so whatever the C++ library
// would report by throwing ends the program, as the uncaught exception did,
// and an allocation that may fail asks with std::nothrow and checks. These
// replace the library's parts that throw, which would pull its exception
// runtime, unwinder, thread layer, name demangler and printf into every
// program.
#include <cstdlib>
#include <new>
#include <string>

namespace __gnu_cxx {

// Reached only through std::terminate; the library's own handler demangles
// and prints to a console these windowed programs do not have.
void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

namespace std {

void __throw_bad_alloc() { abort(); }
void __throw_bad_array_new_length() { abort(); }
void __throw_length_error(const char*) { abort(); }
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
void __throw_bad_function_call() { abort(); }
void __throw_system_error(int) { abort(); }

}  // namespace std

// The allocation functions: malloc and free, as the library's own, without
// the throw (no program installs a new-handler). The nothrow forms return
// null when memory runs out.
void* operator new(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) std::abort();
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// The library's wstring-inst object holds every member of std::wstring, and
// the programs call few of them. Instantiated here, from link-time code, the
// class keeps only the members a program calls, and the library's object is
// not linked.
template class std::basic_string<wchar_t>;
