/*
 * Finds files beside the test program, copies the recorder program from there and polls for the
 * record file it is expected to leave.
 */
#include "tests/desktop/desktop_test_support.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace sfx::test {

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.rfind(L'\\'));
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

Record WaitForRecord(const std::wstring& path, DWORD timeoutMs) {
  // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to zero
  // during the wait.
  const DWORD start = GetTickCount();
  while (!FileExists(path) && GetTickCount() - start < timeoutMs) Sleep(20);
  return ReadRecord(path);
}

}  // namespace sfx::test

namespace sfx::test {

std::wstring PlaceRecorder(const std::wstring& folder, const std::wstring& name) {
  // The result is ignored because the folder may already exist; if it could not be made, the copy
  // below fails and the caller gets an empty text.
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring target = folder + L"\\" + name;
  return CopyFileTo(OwnFolder() + L"\\recorder.exe", target) ? target : std::wstring();
}

}  // namespace sfx::test
