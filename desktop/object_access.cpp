#include "desktop/object_access.h"

#include <algorithm>
#include <cstddef>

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

// Reads the object's DACL and starts a new one with its entries, leaving room
// for `newEntries` entries of `sidLength`-byte SIDs.
StepResult CopyDaclWithRoom(const SecurityApi& api, HANDLE heap, HANDLE object, DWORD sidLength,
                            DWORD newEntries, DaclRewrite* out) {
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

  // AclBytesInUse stems from a 16-bit ACL size and sidLength is bounded, so
  // the sum cannot wrap; InitializeAcl refuses what exceeds an ACL's limit.
  const DWORD aclSize = size.AclBytesInUse + newEntries * (sidLength + offsetof(ACCESS_ALLOWED_ACE, SidStart));
  out->acl = HeapBlock::Allocate(heap, aclSize);
  if (!out->acl) return StepResult::Failure(kLaunchAllocationFailed);
  if (!api.InitializeAcl(out->acl.as<ACL>(), aclSize, ACL_REVISION)) return StepResult::LastError();

  if (present && dacl != nullptr) {
    for (DWORD i = 0; i < size.AceCount; ++i) {
      void* entry = nullptr;
      if (!api.GetAce(dacl, i, &entry)) return StepResult::LastError();
      const DWORD entrySize = static_cast<ACE_HEADER*>(entry)->AceSize;
      if (!api.AddAce(out->acl.as<ACL>(), ACL_REVISION, MAXDWORD, entry, entrySize)) {
        return StepResult::LastError();
      }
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
  DaclRewrite rewrite;
  step = CopyDaclWithRoom(api, heap, station, sidLength, 2, &rewrite);
  if (!step.ok) return step;

  const DWORD entrySize = offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidLength;
  HeapBlock entryBlock = HeapBlock::Allocate(heap, entrySize);
  if (!entryBlock) return StepResult::Failure(kLaunchAllocationFailed);
  auto* entry = entryBlock.as<ACCESS_ALLOWED_ACE>();
  entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  entry->Header.AceFlags = kInheritToChildrenFlags;
  entry->Header.AceSize = static_cast<WORD>(entrySize);
  entry->Mask = kAllGenericRights;
  if (!api.CopySid(sidLength, &entry->SidStart, sid)) return StepResult::LastError();
  if (!api.AddAce(rewrite.acl.as<ACL>(), ACL_REVISION, MAXDWORD, entry, entrySize)) {
    return StepResult::LastError();
  }

  entry->Header.AceFlags = NO_PROPAGATE_INHERIT_ACE;
  entry->Mask = kWindowStationRights;
  if (!api.AddAce(rewrite.acl.as<ACL>(), ACL_REVISION, MAXDWORD, entry, entrySize)) {
    return StepResult::LastError();
  }
  return StoreDacl(api, station, rewrite);
}

StepResult GrantDesktopAccess(const SecurityApi& api, HANDLE heap, HDESK desktop, PSID sid) {
  DWORD sidLength = 0;
  StepResult step = SidLength(api, sid, &sidLength);
  if (!step.ok) return step;
  DaclRewrite rewrite;
  step = CopyDaclWithRoom(api, heap, desktop, sidLength, 1, &rewrite);
  if (!step.ok) return step;
  if (!api.AddAccessAllowedAce(rewrite.acl.as<ACL>(), ACL_REVISION, kDesktopRights, sid)) {
    return StepResult::LastError();
  }
  return StoreDacl(api, desktop, rewrite);
}

}  // namespace sfx
