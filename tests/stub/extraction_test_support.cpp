/*
 * Supplies the package files, window search, registry access and file waiting that the extraction
 * tests share. Both package writers encode the entries behind some leading bytes, either a short
 * filler or the built stub, and write the result in one go. The registry part gives each object
 * its own key below HKEY_CURRENT_USER, while its static helpers work on whatever root the caller
 * passes.
 */
#include "tests/stub/extraction_test_support.h"

#include <atomic>

#include "common/text.h"
#include "common/unique_handle.h"
#include "tests/support/wine_support.h"

namespace sfx::test {

std::wstring RecorderPath() {
  wchar_t own[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  // The cut keeps the last backslash: C:\t\tests.exe gives C:\t\recorder.exe.
  return path.substr(0, path.rfind(L'\\') + 1) + L"recorder.exe";
}

std::wstring WritePackage(const std::wstring& folder, const std::wstring& name,
                          const std::vector<RawEntry>& entries) {
  const std::wstring path = folder + L"\\" + name;
  WriteBytes(path, EncodePackage(std::string("MZ fake stub ") + std::string(500, 'x'), entries));
  return path;
}

void WriteStubPackage(const std::wstring& path, const std::vector<RawEntry>& entries) {
  WriteBytes(path, EncodePackage(ReadBytes(HostPath(SFX_STUB_EXE)), entries));
  // Only the file name goes to the Wine helper: C:\t\package.exe is passed as package.exe.
  KeepWindowsUnmanagedUnderWine(path.substr(path.rfind(L'\\') + 1).c_str());
}

HWND FindDialogWithItem(DWORD processId, int itemId) {
  struct Search {
    DWORD processId;
    int itemId;
    HWND found;
  } search = {processId, itemId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // TRUE moves on to the next top-level window. A match returns FALSE, which ends the
        // enumeration, so the first match is kept and nullptr means none.
        if (owner != s->processId || !IsWindowVisible(window) || !GetDlgItem(window, s->itemId))
          return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RegistryTestRoot::RegistryTestRoot() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter separates objects within
  // one, as in 1234_0 and 1234_1.
  path_ = L"Software\\SfxExtractionTests\\" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(counter++);
  RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                  nullptr);
}

RegistryTestRoot::~RegistryTestRoot() {
  if (key_) RegCloseKey(key_);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\SfxExtractionTests");  // only once empty
}

bool RegistryTestRoot::ReadString(HKEY root, const std::wstring& valuePath, std::wstring* text) {
  // Splits at the last backslash: A\B\Name reads value Name of key A\B.
  const size_t cut = valuePath.rfind(L'\\');
  const std::wstring keyPath = valuePath.substr(0, cut);
  const std::wstring valueName = valuePath.substr(cut + 1);
  wchar_t buffer[2048];
  DWORD bytes = sizeof(buffer);
  // The size is in bytes. A text that does not fit the 2048 characters with its terminator counts
  // as absent, and the caller's string stays unchanged.
  if (RegGetValueW(root, keyPath.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr, buffer,
                   &bytes) != ERROR_SUCCESS) {
    return false;
  }
  *text = buffer;
  return true;
}

void RegistryTestRoot::WriteDefault(HKEY root, const std::wstring& keyPath,
                                    const std::wstring& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  UniqueRegKey owner(key);
  // A null value name means the default value. The size is in bytes and includes the terminating
  // null.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH * 2];
  DWORD length = GetCurrentDirectoryW(MAX_PATH * 2, folder);
  return std::wstring(folder, length);
}

bool WaitForFile(const std::wstring& path, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // The file is looked for before the time is checked, so a timeout of 0 still looks once. The
    // unsigned difference stays right when the tick count wraps.
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

}  // namespace sfx::test
