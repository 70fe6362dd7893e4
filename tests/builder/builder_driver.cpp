/*
 * Finds the builder's windows by looking through the dialog windows of its process for a telltale
 * control. The waiting functions hand such a search to WaitForWindow, with null meaning not there
 * yet.
 */
#include "tests/builder/builder_driver.h"

#include "builder/resource.h"

namespace sfx::test {

std::vector<HWND> MessageBoxesOf(DWORD processId) {
  std::vector<HWND> boxes;
  for (HWND window : DialogWindowsOf(processId))
    if (GetDlgItem(window, 0xFFFF)) boxes.push_back(window);
  return boxes;
}

HWND WaitForBuildDialog(DWORD processId, DWORD timeoutMs) {
  return WaitForWindow(
      [processId]() -> HWND {
        for (HWND window : DialogWindowsOf(processId))
          if (GetDlgItem(window, IDC_PROGRESS)) return window;  // the progress bar
        return nullptr;
      },
      timeoutMs);
}

HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
  return WaitForWindow(
      [processId]() -> HWND {
        auto boxes = MessageBoxesOf(processId);
        // With several boxes open, the first one found is returned.
        return boxes.empty() ? nullptr : boxes.front();
      },
      timeoutMs);
}

}  // namespace sfx::test
