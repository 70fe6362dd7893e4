#include "tests/stub/stub_run_support.h"

#include <cstring>
#include <cwchar>

#include "common/folder_tools.h"
#include "common/text.h"
#include "engine/package_assembly.h"
#include "tests/wine_support.h"

namespace sfx::test {

std::wstring HostPath(const char* path) {
  std::wstring wide = Utf8ToWide(path, strlen(path));
  if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

void WriteStubPackage(const std::wstring& path, const StubPackage& package) {
  WriteBytes(path, ReadBytes(HostPath(SFX_STUB_EXE)));
  if (package.splash) AddSplashResource(path, HostPath(SFX_DEMO_SPLASH));
  std::string bytes = EncodePackage(ReadBytes(path), package.entries);
  // Inside "This program cannot be run in DOS mode", after the checksum was
  // taken: the program still runs, only the checksum tells.
  if (package.changeStubByte) bytes[0x60] ^= 0x20;
  bytes.resize(bytes.size() - package.cutBytes);
  WriteBytes(path, bytes);
  KeepWindowsUnmanagedUnderWine(path.substr(path.rfind(L'\\') + 1).c_str());
}

std::string RecorderImage() { return ReadBytes(HostPath(SFX_RECORDER_EXE)); }

std::wstring LongTempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", temp, MAX_PATH);
  return ExpandToLongPath(temp);
}

namespace {

HWND FirstDialogWith(DWORD processId, int item) {
  for (HWND window : DialogWindowsOf(processId))
    if (GetDlgItem(window, item)) return window;
  return nullptr;
}

}  // namespace

StubProcess::~StubProcess() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

bool StubProcess::Start(const std::wstring& exePath) {
  std::wstring commandLine = L"\"" + exePath + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  return true;
}

bool StubProcess::WaitForExit(DWORD timeoutMs) {
  return process_ && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

DWORD StubProcess::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_) GetExitCodeProcess(process_, &code);
  return code;
}

std::vector<HWND> DialogWindowsOf(DWORD processId) {
  struct Search {
    DWORD processId;
    std::vector<HWND> found;
  } search{processId, {}};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (owner == search->processId && IsWindowVisible(window) && wcscmp(name, L"#32770") == 0)
          search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindMessageBox(DWORD processId) { return FirstDialogWith(processId, 0xFFFF); }

HWND FindUnpackDialog(DWORD processId) { return FirstDialogWith(processId, 1005); }

std::wstring WindowText(HWND window) {
  wchar_t text[2048] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &length))
    return L"<no answer>";
  return std::wstring(text, length);
}

void SetText(HWND window, const std::wstring& text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
}

void PressButton(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace sfx::test
