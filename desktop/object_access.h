// Opening the interactive window station and its desktop to a logon SID by
// appending access-allowed entries to their DACLs. Existing entries keep their
// order in front. An entry that the DACL already holds for the SID (same
// inheritance flags, at least the same rights) is not appended again, and a
// DACL that already holds all of them is not written at all, so repeated
// starts do not make it grow. An absent or null DACL is replaced by one that
// holds only the new entries.
#pragma once
#include <windows.h>

#include "desktop/security_api.h"
#include "desktop/step_result.h"

namespace sfx {

// Masks and flags of the entries, as the window station and desktop need them.
constexpr BYTE kInheritToChildrenFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE;
constexpr DWORD kAllGenericRights = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;
constexpr DWORD kWindowStationRights = 0x037F | STANDARD_RIGHTS_REQUIRED;
constexpr DWORD kDesktopRights = 0x01FF | STANDARD_RIGHTS_REQUIRED;

// Appends, where missing, two entries for `sid`: an inherit-only one with the four generic
// rights (for the desktops created later in the station), then one with all
// window-station rights and NO_PROPAGATE_INHERIT_ACE for the station itself.
// Heap blocks come from `heap` and are freed on every way out.
StepResult GrantWindowStationAccess(const SecurityApi& api, HANDLE heap, HWINSTA station, PSID sid);

// Appends, where missing, one entry for `sid` with all desktop rights and no
// inheritance.
StepResult GrantDesktopAccess(const SecurityApi& api, HANDLE heap, HDESK desktop, PSID sid);

}  // namespace sfx
