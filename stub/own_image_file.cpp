#include "stub/own_image_file.h"

#include <vector>

#include "common/dll_search.h"
#include "common/unique_handle.h"
#include "common/upcase.h"

namespace sfx {

namespace {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         CompareUpcased(std::u16string(a.begin(), a.end()), std::u16string(b.begin(), b.end())) == 0;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

std::wstring MappedImageName(HMODULE module) {
  // From psapi.dll, loaded from System32 only; Windows 7 and later forward
  // it to kernel32, which earlier systems lack.
  using GetMappedFileName = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);
  const UniqueModule psapi(LoadSystemDll(L"psapi.dll"));
  if (!psapi) return {};
  const auto get = reinterpret_cast<GetMappedFileName>(
      reinterpret_cast<void (*)()>(GetProcAddress(psapi.get(), "GetMappedFileNameW")));
  if (get == nullptr) return {};
  std::vector<wchar_t> name(1024);
  for (;;) {
    const DWORD length = get(GetCurrentProcess(), module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size() - 1) return std::wstring(name.data(), length);
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);  // the name may have been cut
  }
}

std::vector<std::wstring> NamesOf(HANDLE file) {
  // Windows Vista and later. Without it there is nothing to prove the
  // handle with, and the stub refuses to run rather than trust a path.
  using GetFinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  const auto get = reinterpret_cast<GetFinalPath>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  std::vector<std::wstring> names;
  if (get == nullptr) return names;
  for (DWORD form : {FILE_NAME_NORMALIZED, FILE_NAME_OPENED}) {
    for (DWORD volume : {VOLUME_NAME_NT, VOLUME_NAME_DOS}) {
      std::vector<wchar_t> path(MAX_PATH);
      DWORD length = get(file, path.data(), static_cast<DWORD>(path.size()), form | volume);
      if (length >= path.size()) {  // too small: the length needed, with the terminator
        path.resize(length);
        length = get(file, path.data(), static_cast<DWORD>(path.size()), form | volume);
      }
      if (length != 0 && length < path.size()) names.emplace_back(path.data(), length);
    }
  }
  return names;
}

}  // namespace

const ImageFileProbe& SystemImageFileProbe() {
  static const ImageFileProbe probe{&MappedImageName, &NamesOf};
  return probe;
}

bool SameImageName(const std::wstring& mapped, const std::vector<std::wstring>& handleNames) {
  if (mapped.empty()) return false;
  for (const std::wstring& name : handleNames) {
    if (EqualNoCase(mapped, name)) return true;
    // "\??\C:\dir\a.exe" against "\\?\C:\dir\a.exe": the same drive-letter
    // name behind two spellings of the same prefix.
    if (StartsWith(mapped, L"\\??\\") && StartsWith(name, L"\\\\?\\") && mapped.size() > 4 &&
        EqualNoCase(mapped.substr(4), name.substr(4)))
      return true;
  }
  return false;
}

File OpenOwnImageFile(const std::wstring& path, HMODULE module, const ImageFileProbe& probe) {
  File file = File::OpenRead(path, Sharing::kReadOnly);
  if (!file.IsOpen()) return file;
  // The handle refuses deleters, so its file keeps the names read here for
  // as long as it is open; the image's name is read after them.
  const std::vector<std::wstring> names = probe.namesOf(file.handle());
  if (!SameImageName(probe.mappedImageName(module), names)) file.Close();
  return file;
}

}  // namespace sfx
