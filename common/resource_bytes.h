// Reading a resource of a loaded module: the launcher's payload, the splash
// image.
#pragma once
#include <windows.h>

namespace sfx {

// A resource's bytes, mapped with its module: valid while the module is
// loaded, never freed.
struct ResourceBytes {
  const void* data = nullptr;
  DWORD size = 0;
};

// Finds, loads and locks resource `name` of `type` in `module` (null: the
// program file). False when any of the three steps fails.
bool FindResourceBytes(HMODULE module, const wchar_t* type, const wchar_t* name,
                       ResourceBytes* out);

}  // namespace sfx
