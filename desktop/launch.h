// Starting a program so that its windows show on the interactive desktop
// "winsta0\default", optionally waiting until it ends.
//
// On Windows XP and later (see windows_version.h) the start first makes sure
// the DACLs of the window station "winsta0" (two entries) and its desktop
// "default" (one) hold entries for the logon SID of the process's token,
// appending those that are missing, and creates the child while the calling
// thread impersonates that token. The DACL entries stay after the start; a
// later start finds them and appends nothing. Older systems create the
// process directly.
//
// The child starts in the caller's current directory, inherits no handles,
// and its handles are closed before the call returns; the caller gets no
// handle, and the exit code only when it waits and asks for it. Everything runs on the calling thread; with
// `wait` that thread is blocked until the child has ended, without time limit
// and without processing messages. The process's window station is switched
// for a moment without a lock, so only one start should run at a time.
#pragma once
#include <windows.h>

#include "desktop/command_line.h"
#include "desktop/security_api_table.h"
#include "desktop/windows_version.h"

namespace sfx {

enum class ChildEnvironment {
  kInherited,   // the caller's environment
  kSystemTemp,  // the caller's, with TEMP and TMP at the system's temporary folder (secure path only)
};

// What a start depends on; defaults are the real ones.
struct LaunchSettings {
  const SecurityApiTable* api = nullptr;  // null: ProcessSecurityApiTable()
  ChildEnvironment environment = ChildEnvironment::kInherited;
  bool (*queryVersion)(WindowsVersion*) = QueryWindowsVersion;
  HANDLE heap = nullptr;  // where the start's blocks come from; null: the process heap
  // How the child is awaited (WaitForSingleObject's contract).
  DWORD(WINAPI* waitForChild)(HANDLE, DWORD) = WaitForSingleObject;
  // Ends this process at once with `exitCode`; it does not return. Used when
  // an impersonation cannot be ended: the process must not go on running
  // under a token that is not its own. Null: TerminateProcess of this process.
  void (*endProcess)(DWORD exitCode) = nullptr;
};

// Starts `programPath` with the command line `"programPath" arguments`.
//
// `arguments` holds the arguments (possibly empty) and is overwritten with the
// joined line, which is passed to CreateProcessW. On the secure path
// `startup.lpDesktop` is set to "winsta0\default" (a constant of this
// component) and stays so; the caller sets `startup.cb` and the rest.
//
// Returns nonzero when the child was created (and, with `wait`, has ended).
// Returns 0 with the thread's last-error value set to:
//   - the system's value of the first failing call (GetVersionExW,
//     CreateProcessW, a token, window-station, desktop or DACL call, or the
//     wait: a child that could not be awaited may still be running);
//   - ERROR_FILENAME_EXCED_RANGE when the joined line would exceed
//     kCommandLineUnits - 1 characters: nothing is changed or started;
//   - ERROR_NO_SUCH_LOGON_SESSION when the token has no logon SID: no DACL is
//     changed;
//   - a LaunchError value (launch_error.h).
// A failure before the desktop is chosen leaves `arguments` and `startup` as
// given; later ones leave the joined line and the desktop field. When
// RevertToSelf fails after the child was created, the process is ended
// (`endProcess`) with RevertToSelf's error as its exit code, without waiting
// for the child. On every other way out the impersonation has ended, the
// process's window station is the one it had, and every handle and block of
// the start is released.
BOOL LaunchOnUserDesktop(const LaunchSettings& settings, const wchar_t* programPath,
                         CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait);
// The same; with `wait` and a non-null `exitCode`, the child's exit code is
// stored there once it has ended (a code that cannot be read fails the call).
BOOL LaunchOnUserDesktop(const LaunchSettings& settings, const wchar_t* programPath,
                         CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait,
                         DWORD* exitCode);

// sfxstub's start: the process-wide table, the child inherits the environment.
BOOL LaunchOnUserDesktop(const wchar_t* programPath, CommandLineBuffer& arguments,
                         STARTUPINFOW& startup, bool wait);
BOOL LaunchOnUserDesktop(const wchar_t* programPath, CommandLineBuffer& arguments,
                         STARTUPINFOW& startup, bool wait, DWORD* exitCode);

// wizstart's start: as above, but on the secure path the child's TEMP and TMP
// name SystemRoot\Temp (see child_environment.h).
BOOL LaunchOnUserDesktopWithSystemTemp(const wchar_t* programPath, CommandLineBuffer& arguments,
                                       STARTUPINFOW& startup, bool wait);

}  // namespace sfx
