/*
 * Builds the package under test as a file and finds its windows from outside the process. The
 * package starts as a copy of the stub, gains its splash resource, then its entries, and only then
 * the wanted damage, because the entries are encoded onto the stub's bytes as read back from disk.
 */
#include "tests/stub/stub_run_support.h"

#include <cstring>
#include <cwchar>

#include "common/folder_tools.h"
#include "common/text.h"
#include "engine/package_assembly.h"
#include "stub/resource.h"
#include "tests/support/wine_support.h"

namespace sfx::test {

void WriteStubPackage(const std::wstring& path, const StubPackage& package) {
  WriteBytes(path, ReadBytes(HostPath(SFX_STUB_EXE)));
  if (package.splash) AddSplashResource(path, HostPath(SFX_DEMO_SPLASH));
  std::string bytes = EncodePackage(ReadBytes(path), package.entries);
  // Inside "This program cannot be run in DOS mode", after the checksum was
  // taken: the program still runs, only the checksum tells.
  if (package.changeStubByte) bytes[0x60] ^= 0x20;
  // cutBytes must not exceed the package's size, or the unsigned subtraction wraps.
  bytes.resize(bytes.size() - package.cutBytes);
  WriteBytes(path, bytes);
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as
  // the name.
  KeepWindowsUnmanagedUnderWine(path.substr(path.rfind(L'\\') + 1).c_str());
}

std::string RecorderImage() { return ReadBytes(HostPath(SFX_RECORDER_EXE)); }

std::wstring LongTempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", temp, MAX_PATH);
  return ExpandToLongPath(temp);
}

namespace {

HWND FirstDialogWith(DWORD processId, int item, bool includeHidden = false) {
  for (HWND window : DialogWindowsOf(processId, includeHidden))
    if (GetDlgItem(window, item)) return window;
  return nullptr;
}

}  // namespace

HWND FindMessageBox(DWORD processId) { return FirstDialogWith(processId, 0xFFFF); }

HWND FindUnpackDialog(DWORD processId, bool includeHidden) {
  return FirstDialogWith(processId, IDC_FOLDER, includeHidden);
}

void SetText(HWND window, const std::wstring& text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
}

}  // namespace sfx::test
