// Clean-up shared by the stub and the launcher: removing a folder this run
// wrote, retried while something still holds it, and the RunOnce command
// that removes it at the next log-on when that does not succeed in time.
// Windows only.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace sfx {

// The clock of every retry loop: tests move it by hand instead of sleeping.
struct RetryClock {
  DWORD (*tickCount)();              // milliseconds, wrapping at 2^32
  void (*pause)(DWORD milliseconds);
};
// GetTickCount and Sleep.
RetryClock SystemRetryClock();

// How long a removal is retried, and the pause between two attempts: long
// enough not to load a processor, short enough that a file released by a
// lingering process is noticed at once.
constexpr DWORD kRemovalLimitMs = 10000;
constexpr DWORD kRemovalPauseMs = 50;

// Removes `folder` with everything in it (RemoveTree: links removed as links,
// never followed), trying again after each pause until the folder itself is
// gone or kRemovalLimitMs have passed on `clock`. True when the folder is
// gone. A text that is not a full path on a drive (C:\x) or a share
// (\\server\share\x) is refused and nothing is touched: an empty or relative
// text would name the current folder or a drive's root.
bool RemoveFolderWithRetries(const std::wstring& folder, const RetryClock& clock);

// Calls `attempt` until it returns true, pausing between calls, for at most
// kRemovalLimitMs on `clock`. True when it did.
bool RetryUntilDone(const std::function<bool()>& attempt, const RetryClock& clock);

// Whether `folder` is a full path below a drive root or on a share.
bool IsFullFolderPath(const std::wstring& folder);

// The RunOnce key below HKEY_LOCAL_MACHINE (or a test's root).
extern const wchar_t kRunOnceKeyPath[];

// The longest command the system runs from a RunOnce value, in characters.
constexpr size_t kRunOnceCommandLimit = 260;

// `cmd.exe /C  RD /S /Q "<folder>"`: the command left for the next log-on.
// cmd.exe expands %NAME% even inside the quotes, in the environment of
// whoever logs on next, so a folder text holding '%' would name another
// folder then; a command beyond kRunOnceCommandLimit is not run at all. Such
// a folder is named by its short form (GetShortPathNameW: the folder must
// exist) when that is free of both; otherwise the result is empty and no
// command may be left.
std::wstring RemoveFolderCommand(const std::wstring& folder);

// Writes / removes the RunOnce value `valueName` below `root`. Silent, as
// every registry write of the programs.
void SetRunOnceCommand(HKEY root, const wchar_t* valueName, const std::wstring& command);
void RemoveRunOnceCommand(HKEY root, const wchar_t* valueName);

}  // namespace sfx
