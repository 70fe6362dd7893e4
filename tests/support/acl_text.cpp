/*
 * Turns security-descriptor text into a plain list of access entries and supplies the account SIDs
 * to compare them with. SIDs are copied out as bytes, so they outlive the system's buffers and
 * compare with `==`. Failure is told by value: `parsed` stays false, or the SID comes back empty.
 */
#include "tests/support/acl_text.h"

#include <sddl.h>

#include "common/unique_handle.h"

namespace sfx::test {

ParsedAcl ParseAclText(const wchar_t* securityText) {
  ParsedAcl result;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(securityText, SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return result;
  // Frees the descriptor on every return below. `dacl` and the entries point into it, so it must
  // outlive the loop.
  UniqueLocalMemory owner(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
    return result;
  result.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(dacl, i, &raw)) return result;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    AllowedEntry entry{ace->Header.AceType, ace->Header.AceFlags, ace->Mask, {}};
    // Entries of other types are listed too, but with an empty SID.
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
      PSID sid = const_cast<DWORD*>(&ace->SidStart);
      const BYTE* bytes = static_cast<const BYTE*>(sid);
      entry.sid.assign(bytes, bytes + GetLengthSid(sid));
    }
    result.entries.push_back(entry);
  }
  // Set last: if GetAce fails midway, the entries read so far remain but `parsed` is false.
  result.parsed = true;
  return result;
}

std::vector<BYTE> AccountSid(WELL_KNOWN_SID_TYPE who) {
  if (who == WinNullSid) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    UniqueKernelHandle token(rawToken);
    BYTE user[256];
    DWORD size = sizeof(user);
    if (!GetTokenInformation(token.get(), TokenUser, user, size, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
  }
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(sid);
  if (!CreateWellKnownSid(who, nullptr, sid, &size)) return {};
  // CreateWellKnownSid has set `size` to the bytes really used.
  return std::vector<BYTE>(sid, sid + size);
}

}  // namespace sfx::test
