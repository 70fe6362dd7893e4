#include <windows.h>

#include "common/interrupt_cleanup.h"

namespace sfx {

namespace {

// The handler runs on a thread of its own while the build goes on: a fixed
// buffer, and a flag cleared while it changes.
wchar_t g_path[32768];
volatile LONG g_pathSet = 0;

BOOL WINAPI OnConsoleEvent(DWORD) {
  // The file is open with delete sharing: it goes when the process ends and
  // its handle closes, which the next handler (the system's) brings about.
  if (InterlockedCompareExchange(&g_pathSet, 0, 0) != 0) DeleteFileW(g_path);
  return FALSE;
}

}  // namespace

void RemoveTemporaryFileOnInterrupt() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void NoteTemporaryFile(const std::wstring& path) {
  InterlockedExchange(&g_pathSet, 0);
  if (path.empty() || path.size() >= sizeof g_path / sizeof g_path[0]) return;
  path.copy(g_path, path.size());
  g_path[path.size()] = L'\0';
  InterlockedExchange(&g_pathSet, 1);
}

}  // namespace sfx
