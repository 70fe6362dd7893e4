// The logon SID of a token: the group that identifies the logon session, to
// which the interactive window station and desktop are opened up.
#pragma once
#include <windows.h>

#include "desktop/heap_block.h"
#include "desktop/security_api.h"
#include "desktop/step_result.h"

namespace sfx {

// Copies the first group of `token` whose attributes carry both bits of
// SE_GROUP_LOGON_ID into a new block of `heap` (`*sidCopy`, owned by the
// caller). Failures: the system value of the size query,
// kLaunchAllocationFailed, kLaunchTokenGroupsUnread, kLaunchSidNotCopied,
// kLaunchMissingFunction, and ERROR_NO_SUCH_LOGON_SESSION when the token has
// no such group.
StepResult FindLogonSid(const SecurityApi& api, HANDLE heap, HANDLE token, HeapBlock* sidCopy);

// GetLengthSid through the table, as a step: a missing entry fails with
// kLaunchMissingFunction and a length no SID can have with ERROR_INVALID_SID,
// so that no block is ever sized from a bogus length.
StepResult SidLength(const SecurityApi& api, PSID sid, DWORD* length);

}  // namespace sfx
