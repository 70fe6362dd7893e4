#include "desktop/object_access.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "desktop/heap_block.h"
#include "desktop/logon_sid.h"

namespace sfx {

namespace {

// The blocks of one DACL rewrite.
struct DaclRewrite {
  HeapBlock current;     // the object's descriptor as read
  HeapBlock descriptor;  // the new absolute descriptor
  HeapBlock acl;         // the new DACL, the old entries already copied in
};

// An access-allowed entry for the SID that a grant wants on the object.
struct WantedEntry {
  BYTE flags;
  DWORD mask;
  bool present;  // the DACL already holds it: not appended again
};

// Whether `entry` allows `sid` at least `wanted.mask` with exactly the wanted
// inheritance flags. SIDs compare byte for byte: their form is canonical and
// the length is part of it.
bool Grants(const ACE_HEADER* entry, const WantedEntry& wanted, PSID sid, DWORD sidLength) {
  if (entry->AceType != ACCESS_ALLOWED_ACE_TYPE || entry->AceFlags != wanted.flags) return false;
  if (entry->AceSize < offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidLength) return false;
  const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry);
  return (allowed->Mask & wanted.mask) == wanted.mask &&
         memcmp(&allowed->SidStart, sid, sidLength) == 0;
}

// Reads the object's DACL and marks the wanted entries it already holds.
// When some are missing, starts a new DACL with the old entries and room for
// the missing ones; `*missing` says how many (0: nothing is to be written).
StepResult CopyDaclWithRoom(const SecurityApi& api, HANDLE heap, HANDLE object, PSID sid,
                            DWORD sidLength, WantedEntry* wanted, size_t wantedCount,
                            DWORD* missing, DaclRewrite* out) {
  SECURITY_INFORMATION info = DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  if (!api.GetUserObjectSecurity(object, &info, nullptr, 0, &needed) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return StepResult::LastError();
  }
  // The new descriptor is an absolute one, larger than the self-relative
  // form read (a 64-bit build holds pointers in it), so both blocks are at
  // least that big.
  const size_t blockSize = std::max<size_t>(needed, sizeof(SECURITY_DESCRIPTOR));
  out->current = HeapBlock::Allocate(heap, blockSize);
  if (!out->current) return StepResult::Failure(kLaunchAllocationFailed);
  out->descriptor = HeapBlock::Allocate(heap, blockSize);
  if (!out->descriptor) return StepResult::Failure(kLaunchAllocationFailed);
  if (!api.GetUserObjectSecurity(object, &info, out->current.get(), needed, &needed)) {
    return StepResult::LastError();
  }
  if (!api.InitializeSecurityDescriptor(out->descriptor.get(), SECURITY_DESCRIPTOR_REVISION)) {
    return StepResult::LastError();
  }

  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!api.GetSecurityDescriptorDacl(out->current.get(), &present, &dacl, &defaulted)) {
    return StepResult::LastError();
  }
  ACL_SIZE_INFORMATION size = {};
  size.AclBytesInUse = sizeof(ACL);
  if (dacl != nullptr &&
      !api.GetAclInformation(dacl, &size, sizeof(size), AclSizeInformation)) {
    return StepResult::LastError();
  }
  const DWORD oldEntries = present && dacl != nullptr ? size.AceCount : 0;

  // Every start would otherwise append the same entries again, and the
  // objects' DACLs would grow for as long as the logon lasts.
  *missing = static_cast<DWORD>(wantedCount);
  for (DWORD i = 0; i < oldEntries; ++i) {
    void* entry = nullptr;
    if (!api.GetAce(dacl, i, &entry)) return StepResult::LastError();
    for (size_t w = 0; w < wantedCount; ++w) {
      if (!wanted[w].present && Grants(static_cast<ACE_HEADER*>(entry), wanted[w], sid, sidLength)) {
        wanted[w].present = true;
        --*missing;
      }
    }
  }
  if (*missing == 0) return StepResult::Success();

  // AclBytesInUse stems from a 16-bit ACL size and sidLength is bounded, so
  // the sum cannot wrap; InitializeAcl refuses what exceeds an ACL's limit.
  const DWORD aclSize = size.AclBytesInUse + *missing * (sidLength + offsetof(ACCESS_ALLOWED_ACE, SidStart));
  out->acl = HeapBlock::Allocate(heap, aclSize);
  if (!out->acl) return StepResult::Failure(kLaunchAllocationFailed);
  if (!api.InitializeAcl(out->acl.as<ACL>(), aclSize, ACL_REVISION)) return StepResult::LastError();

  for (DWORD i = 0; i < oldEntries; ++i) {
    void* entry = nullptr;
    if (!api.GetAce(dacl, i, &entry)) return StepResult::LastError();
    const DWORD entrySize = static_cast<ACE_HEADER*>(entry)->AceSize;
    if (!api.AddAce(out->acl.as<ACL>(), ACL_REVISION, MAXDWORD, entry, entrySize)) {
      return StepResult::LastError();
    }
  }
  return StepResult::Success();
}

// Puts the new DACL into the new descriptor and only that into the object.
StepResult StoreDacl(const SecurityApi& api, HANDLE object, const DaclRewrite& rewrite) {
  if (!api.SetSecurityDescriptorDacl(rewrite.descriptor.get(), TRUE, rewrite.acl.as<ACL>(), FALSE)) {
    return StepResult::LastError();
  }
  SECURITY_INFORMATION info = DACL_SECURITY_INFORMATION;
  if (!api.SetUserObjectSecurity(object, &info, rewrite.descriptor.get())) {
    return StepResult::LastError();
  }
  return StepResult::Success();
}

}  // namespace

StepResult GrantWindowStationAccess(const SecurityApi& api, HANDLE heap, HWINSTA station, PSID sid) {
  DWORD sidLength = 0;
  StepResult step = SidLength(api, sid, &sidLength);
  if (!step.ok) return step;
  WantedEntry wanted[] = {{kInheritToChildrenFlags, kAllGenericRights, false},
                          {NO_PROPAGATE_INHERIT_ACE, kWindowStationRights, false}};
  DWORD missing = 0;
  DaclRewrite rewrite;
  step = CopyDaclWithRoom(api, heap, station, sid, sidLength, wanted, 2, &missing, &rewrite);
  if (!step.ok || missing == 0) return step;

  const DWORD entrySize = offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidLength;
  HeapBlock entryBlock = HeapBlock::Allocate(heap, entrySize);
  if (!entryBlock) return StepResult::Failure(kLaunchAllocationFailed);
  auto* entry = entryBlock.as<ACCESS_ALLOWED_ACE>();
  entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  entry->Header.AceSize = static_cast<WORD>(entrySize);
  if (!api.CopySid(sidLength, &entry->SidStart, sid)) return StepResult::LastError();
  for (const WantedEntry& w : wanted) {
    if (w.present) continue;
    entry->Header.AceFlags = w.flags;
    entry->Mask = w.mask;
    if (!api.AddAce(rewrite.acl.as<ACL>(), ACL_REVISION, MAXDWORD, entry, entrySize)) {
      return StepResult::LastError();
    }
  }
  return StoreDacl(api, station, rewrite);
}

StepResult GrantDesktopAccess(const SecurityApi& api, HANDLE heap, HDESK desktop, PSID sid) {
  DWORD sidLength = 0;
  StepResult step = SidLength(api, sid, &sidLength);
  if (!step.ok) return step;
  WantedEntry wanted[] = {{0, kDesktopRights, false}};
  DWORD missing = 0;
  DaclRewrite rewrite;
  step = CopyDaclWithRoom(api, heap, desktop, sid, sidLength, wanted, 1, &missing, &rewrite);
  if (!step.ok || missing == 0) return step;
  if (!api.AddAccessAllowedAce(rewrite.acl.as<ACL>(), ACL_REVISION, kDesktopRights, sid)) {
    return StepResult::LastError();
  }
  return StoreDacl(api, desktop, rewrite);
}

}  // namespace sfx
