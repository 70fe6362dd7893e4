// Helpers for the desktop and registry tests: the test program's folder,
// file copies and the record that tools/recorder writes. The current folder
// and environment values come from common/process_environment.h.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "tests/support/environment_override.h"
#include "tests/support/recorder_record.h"
#include "tests/support/test_support.h"

namespace sfx::test {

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
