/*
 * Finds a token's logon SID by asking for the size of its group list, reading the list into a heap
 * block and copying the first matching SID out. The caller's block is replaced only after the copy
 * has succeeded.
 */
#include "desktop/logon_sid.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace sfx {

StepResult SidLength(const SecurityApi& api, PSID sid, DWORD* length) {
  DWORD n = api.GetLengthSid(sid);
  if (n == SecurityApi::kMissingSidLength) return StepResult::LastError();
  // Below the fixed SID header or above the system maximum, the length would size a wrong block.
  if (n < offsetof(SID, SubAuthority) || n > SECURITY_MAX_SID_SIZE) {
    return StepResult::Failure(ERROR_INVALID_SID);
  }
  *length = n;
  return StepResult::Success();
}

StepResult FindLogonSid(const SecurityApi& api, HANDLE heap, HANDLE token, HeapBlock* sidCopy) {
  DWORD needed = 0;
  // With no buffer this call is expected to fail; only an error other than a short buffer ends the
  // search.
  if (!api.GetTokenInformation(token, TokenGroups, nullptr, 0, &needed) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return StepResult::LastError();
  }
  HeapBlock groups = HeapBlock::Allocate(heap, needed);
  if (!groups) return StepResult::Failure(kLaunchAllocationFailed);
  if (!api.GetTokenInformation(token, TokenGroups, groups.get(), needed, &needed)) {
    return StepResult::Failure(kLaunchTokenGroupsUnread);
  }

  // Walk no further than the block reaches, whatever the count says.
  const size_t header = offsetof(TOKEN_GROUPS, Groups);
  // On a 64-bit build, 56 bytes give (56 - 8) / 16 = 3 entries, so a GroupCount of 5 is cut to 3.
  const size_t room = needed < header ? 0 : (needed - header) / sizeof(SID_AND_ATTRIBUTES);
  const auto* list = groups.as<TOKEN_GROUPS>();
  const size_t count = std::min<size_t>(needed < header ? 0 : list->GroupCount, room);
  for (size_t i = 0; i < count; ++i) {
    const SID_AND_ATTRIBUTES& group = list->Groups[i];
    // The mask has two bits; a nonzero test would accept a group carrying just one.
    if ((group.Attributes & SE_GROUP_LOGON_ID) != SE_GROUP_LOGON_ID) continue;
    DWORD length = 0;
    StepResult sized = SidLength(api, group.Sid, &length);
    if (!sized.ok) return sized;
    // group.Sid points into memory that is freed on return, hence the separate block.
    HeapBlock copy = HeapBlock::Allocate(heap, length);
    if (!copy) return StepResult::Failure(kLaunchAllocationFailed);
    if (!api.CopySid(length, copy.get(), group.Sid)) return StepResult::Failure(kLaunchSidNotCopied);
    *sidCopy = std::move(copy);
    return StepResult::Success();
  }
  // Without a logon SID there is nobody to grant access to; the start stops
  // before any access-control list is touched.
  return StepResult::Failure(ERROR_NO_SUCH_LOGON_SESSION);
}

}  // namespace sfx
