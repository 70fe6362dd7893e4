/*
 * Settles which stub file a build uses and for which architecture. InstalledStubPath works out a
 * path purely as text, ChooseStub ranks it below the option and the variable, and ReadStubArch
 * looks into a file's headers to tell what it was built for.
 */
#include "tools/sfxpack/stub_choice.h"

#include <cstdint>
#include <vector>

#include "common/file_layer.h"
#include "engine/pe_image.h"

namespace sfx::pack {

bool ParseStubArch(const std::wstring& text, StubArch* arch) {
  if (text == L"win64") *arch = StubArch::kWin64;
  else if (text == L"win32") *arch = StubArch::kWin32;
  else return false;
  return true;
}

const wchar_t* StubArchName(StubArch arch) { return arch == StubArch::kWin64 ? L"win64" : L"win32"; }

std::wstring InstalledStubPath(const std::wstring& programPath, const std::wstring& stubsFromProgram,
                               StubArch arch) {
  const size_t lastSeparator = programPath.find_last_of(L"/\\");
  if (lastSeparator == std::wstring::npos) return {};
  const wchar_t separator = programPath[lastSeparator];
  std::wstring folder = programPath.substr(0, lastSeparator);
  size_t start = 0;
  // With "/usr/bin/sfxpack" and "../share/x", the folder goes from "/usr/bin" to "/usr",
  // "/usr/share" and "/usr/share/x", giving "/usr/share/x/win64/sfxstub.exe" for win64.
  while (start <= stubsFromProgram.size()) {
    size_t end = stubsFromProgram.find(L'/', start);
    if (end == std::wstring::npos) end = stubsFromProgram.size();
    const std::wstring level = stubsFromProgram.substr(start, end - start);
    if (level == L"..") {
      // The root is kept without its separator: "" for "/", "C:" for "C:\".
      const size_t up = folder.find_last_of(L"/\\");
      // Nothing is left to take off a bare root, a drive or a single relative name.
      if (up == std::wstring::npos || folder.empty() || folder.back() == L':') return {};
      folder.resize(up);
    } else if (!level.empty() && level != L".") {
      folder += separator + level;
    }
    start = end + 1;
  }
  return folder + separator + StubArchName(arch) + separator + L"sfxstub.exe";
}

StubChoice ChooseStub(const std::wstring& stubOption, const std::wstring& stubVariable,
                      const std::wstring& installedPath, StubArch arch) {
  if (!stubOption.empty()) return {stubOption, L"--stub", true};
  if (!stubVariable.empty()) return {stubVariable, L"SFXPACK_STUB", true};
  return {installedPath, StubArchName(arch), false};
}

bool ReadStubArch(const std::wstring& path, StubArch* arch) {
  File file = File::OpenRead(path);
  std::vector<uint8_t> headers(pe::kHeaderWindow);
  size_t got = 0;
  if (!file.IsOpen() || !file.Read(headers.data(), headers.size(), &got)) return false;
  pe::PeImage image;
  // Only the `got` bytes read are parsed, so a file shorter than the window is not judged by the
  // buffer's zero filling.
  if (pe::PeImage::ParseHeaders(headers.data(), got, &image) != pe::PeResult::kOk) return false;
  *arch = image.is64() ? StubArch::kWin64 : StubArch::kWin32;
  return true;
}

}  // namespace sfx::pack
