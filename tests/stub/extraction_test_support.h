// Helpers of the extraction-run tests: packages made in a temporary folder,
// a private registry key standing in for HKEY_LOCAL_MACHINE or
// HKEY_CLASSES_ROOT, environment overrides, and the record of tools/recorder.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/environment_override.h"
#include "tests/support/recorder_record.h"
#include "tests/support/test_support.h"

namespace sfx::test {

// tools/recorder.exe, copied beside the test program by the build.
std::wstring RecorderPath();

// A package file `folder\name` made of a small fake stub and `entries`.
std::wstring WritePackage(const std::wstring& folder, const std::wstring& name,
                          const std::vector<RawEntry>& entries);

// A fresh key below HKEY_CURRENT_USER\Software, deleted with its subkeys
// when the object goes away.
class RegistryTestRoot {
 public:
  RegistryTestRoot();
  ~RegistryTestRoot();
  RegistryTestRoot(const RegistryTestRoot&) = delete;
  RegistryTestRoot& operator=(const RegistryTestRoot&) = delete;
  HKEY get() const { return key_; }
  // The string in the value named by `valuePath` (key path, backslash,
  // value name) below `root`; false when there is none.
  static bool ReadString(HKEY root, const std::wstring& valuePath, std::wstring* text);
  // Writes a key's default value, creating the key.
  static void WriteDefault(HKEY root, const std::wstring& keyPath, const std::wstring& text);

 private:
  std::wstring path_;
  HKEY key_ = nullptr;
};


std::wstring CurrentFolder();

// A package file `path` made of the built sfxstub.exe and `entries`; Wine is
// told not to wait for a window manager on its windows.
void WriteStubPackage(const std::wstring& path, const std::vector<RawEntry>& entries);


// A visible dialog of process `processId` that has an item `itemId`.
HWND FindDialogWithItem(DWORD processId, int itemId);

// Waits (sleeping, at most `timeoutMs`) until `path` exists.
bool WaitForFile(const std::wstring& path, DWORD timeoutMs);

}  // namespace sfx::test
