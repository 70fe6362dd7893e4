// The error values that the process start reports through the thread's
// last-error value besides the system's own ones. Values are never reused.
#pragma once
#include <windows.h>

namespace sfx {

enum LaunchError : DWORD {
  kLaunchMissingFunction = 1000001,       // the entry is null in the SecurityApiTable
  kLaunchAllocationFailed = 0xFFFFFFFF,   // a heap block could not be allocated
  kLaunchTokenGroupsUnread = 0xFFFFFFFE,  // the second query of the token's groups failed
  kLaunchSidNotCopied = 0xFFFFFFFD,       // copying the logon SID failed
};

}  // namespace sfx
