// Which stub `sfxpack build` packs: the one named by --stub, else by the
// SFXPACK_STUB variable, else the one installed with sfxpack for the asked
// architecture (x86_64 unless --arch says otherwise).
#pragma once
#include <string>

namespace sfx::pack {

enum class StubArch { kWin64, kWin32 };

// "win64" or "win32"; false for any other text.
bool ParseStubArch(const std::wstring& text, StubArch* arch);
const wchar_t* StubArchName(StubArch arch);

// The installed stub of `arch` for the program at `programPath`: its folder,
// then `stubsFromProgram` (the stubs' folder relative to the program's, with
// '/' between levels, e.g. "../share/x"), then the architecture's name and
// "sfxstub.exe". ".." levels are taken off the program's folder as text, so
// the path reads as the installed layout does; the separator is the one
// `programPath` uses. Empty when `programPath` names no folder or has too
// few levels for the ".." steps.
std::wstring InstalledStubPath(const std::wstring& programPath, const std::wstring& stubsFromProgram,
                               StubArch arch);

struct StubChoice {
  std::wstring path;
  std::wstring source;  // "--stub", "SFXPACK_STUB" or the architecture's name
  bool named = false;   // by --stub or SFXPACK_STUB rather than installed
};

// `stubOption` when not empty, else `stubVariable` when not empty, else
// `installedPath` for `arch`.
StubChoice ChooseStub(const std::wstring& stubOption, const std::wstring& stubVariable,
                      const std::wstring& installedPath, StubArch arch);

// The architecture a program image is built for, from its first bytes;
// false when the file cannot be read or is no program image.
bool ReadStubArch(const std::wstring& path, StubArch* arch);

}  // namespace sfx::pack
