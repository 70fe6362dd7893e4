// The program's load configuration, found by its symbol's name: the link
// keeps it and a step after the link points the image's load-configuration
// directory at it (cmake/SfxProgram.cmake, sfx_load_config). Its one field
// set here is DependentLoadFlags: the DLLs of the import table are loaded by
// the system before the first line of wWinMain, so RestrictDllSearchToSystem
// comes too late for them; this field makes the loader search them in
// System32 only, where the system knows the flag (Windows 10 1607 and
// later). Older systems read
// the field as reserved and ignore it.
//
// The headers of this mingw-w64 version still call the field Reserved1 (a
// WORD right after CSDVersion in both layouts); the loader reads it only
// when Size covers it, which the structure's own size does.
#include <windows.h>

namespace {

constexpr IMAGE_LOAD_CONFIG_DIRECTORY MakeLoadConfig() {
  IMAGE_LOAD_CONFIG_DIRECTORY config{};
  config.Size = sizeof config;
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;  // DependentLoadFlags
  return config;
}

static_assert(LOAD_LIBRARY_SEARCH_SYSTEM32 <= 0xFFFF, "DependentLoadFlags is a WORD");

}  // namespace

// "used": nothing in the program refers to it, and link-time optimisation
// would drop it.
extern "C" __attribute__((used)) const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = MakeLoadConfig();
