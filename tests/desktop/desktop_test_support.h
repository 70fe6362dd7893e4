// Helpers for the desktop and registry tests: environment and
// current-directory overrides that restore themselves, and the record
// that tools/recorder writes.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "tests/environment_override.h"
#include "tests/recorder_record.h"
#include "tests/test_support.h"

namespace sfx::test {


// Makes `folder` the current directory for the object's lifetime.
class CurrentDirectoryOverride {
 public:
  explicit CurrentDirectoryOverride(const std::wstring& folder);
  ~CurrentDirectoryOverride();
  CurrentDirectoryOverride(const CurrentDirectoryOverride&) = delete;
  CurrentDirectoryOverride& operator=(const CurrentDirectoryOverride&) = delete;

 private:
  std::wstring old_;
};

std::wstring CurrentDirectory();
std::wstring EnvironmentValue(const wchar_t* name);  // empty when unset
std::wstring OwnFolder();                            // the test program's folder
bool FileExists(const std::wstring& path);
bool CopyFileTo(const std::wstring& from, const std::wstring& to);

// Waits until the record file exists (at most `timeoutMs`), then reads it.
Record WaitForRecord(const std::wstring& path, DWORD timeoutMs);

}  // namespace sfx::test

namespace sfx::test {

// Copies tools/recorder (built beside the tests) to `folder`\`name`, creating
// the folder; returns the copy's path, or an empty text on failure.
std::wstring PlaceRecorder(const std::wstring& folder, const std::wstring& name);

}  // namespace sfx::test
