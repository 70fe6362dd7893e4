// Packages made from the built sfxstub.exe, and what the tests that run them
// as child processes look for in their windows.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "tests/support/wine_support.h"

namespace sfx::test {

struct StubPackage {
  std::vector<RawEntry> entries;
  bool splash = false;          // the demo splash GIF stored as "GIF"/"ARCHIVE"
  bool changeStubByte = false;  // one byte of the DOS stub text changed
  size_t cutBytes = 0;          // bytes cut off the end of the archive
};

// Writes the package to `path` and keeps Wine from waiting for a window
// manager on its windows.
void WriteStubPackage(const std::wstring& path, const StubPackage& package);

// The recorder program's bytes: a setup program that writes down how it was
// started (tools/recorder).
std::string RecorderImage();

// The user's temporary folder in its long form, as the stub proposes it.
std::wstring LongTempFolder();

// A started package.
using StubProcess = ChildProcess;

// A message box: a dialog with the static text 0xFFFF.
HWND FindMessageBox(DWORD processId);
// The unpack dialog: a dialog with the folder field; a hidden one too
// with `includeHidden`.
HWND FindUnpackDialog(DWORD processId, bool includeHidden = false);

// WM_SETTEXT across processes.
void SetText(HWND window, const std::wstring& text);

}  // namespace sfx::test
