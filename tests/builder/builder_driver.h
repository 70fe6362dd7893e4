// Runs sfxbuild as a child process and drives its windows from outside, as a
// user would: the windows are found by process, texts are read with
// WM_GETTEXT, and buttons and keys are posted.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace sfx::test {

// A started sfxbuild.
using BuilderProcess = ChildProcess;

// A message box is a "#32770" window with a static text of id 0xFFFF.
std::vector<HWND> MessageBoxesOf(DWORD processId);

HWND WaitForBuildDialog(DWORD processId, DWORD timeoutMs);
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs);


}  // namespace sfx::test
