// The DLL search of a program: after the restriction, a DLL beside the
// program is no longer found by name, the system's own still are.
#include "common/dll_search.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>

namespace sfx {
namespace {

// Puts this process's search back as it was, for the tests that follow.
struct DefaultSearchAfterwards {
  ~DefaultSearchAfterwards() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    auto set = reinterpret_cast<SetDefault>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (set != nullptr) set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    SetDllDirectoryW(nullptr);
  }
};

bool Loads(const wchar_t* name) {
  HMODULE module = LoadLibraryW(name);
  if (module == nullptr) return false;
  FreeLibrary(module);
  return true;
}

TEST(DllSearchTest, DllBesideTheProgramIsNoLongerFoundBySystemOnesAre) {
  DefaultSearchAfterwards restore;
  // sfx_planted_probe.dll lies beside this test program, the way a planted
  // DLL lies beside a downloaded package.
  ASSERT_TRUE(Loads(L"sfx_planted_probe.dll")) << "the probe must load while the program folder is searched";
  ASSERT_TRUE(RestrictDllSearchToSystem());
  EXPECT_FALSE(Loads(L"sfx_planted_probe.dll"));
  for (const wchar_t* system : {L"gdiplus.dll", L"comctl32.dll", L"uxtheme.dll", L"version.dll"})
    EXPECT_TRUE(Loads(system)) << system;
}

TEST(DllSearchTest, SystemDllsLoadFromTheSystemFolderOnlyWhateverTheSearch) {
  // The default search is in force here: the probe beside this program
  // loads by name, yet never as a system DLL.
  ASSERT_TRUE(Loads(L"sfx_planted_probe.dll"));
  EXPECT_EQ(nullptr, LoadSystemDll(L"sfx_planted_probe.dll"));

  wchar_t system[MAX_PATH] = {};
  ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
  for (const wchar_t* name : {L"gdiplus.dll", L"version.dll"}) {
    HMODULE module = LoadSystemDll(name);
    ASSERT_NE(nullptr, module) << name;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    EXPECT_EQ(0, _wcsnicmp(system, path, wcslen(system))) << path;
    FreeLibrary(module);
  }
}

}  // namespace
}  // namespace sfx
