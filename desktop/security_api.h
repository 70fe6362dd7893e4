// Forwarders over a SecurityApiTable, one per entry with the function's own
// parameters: they call the entry when it is present; when it is null they set
// the thread's last-error value to kLaunchMissingFunction and return 0 (null),
// except GetLengthSid, which then returns kMissingSidLength. They never fail
// on their own otherwise; the caller tests each result.
#pragma once
#include <windows.h>

#include "desktop/launch_error.h"
#include "desktop/security_api_table.h"

namespace sfx {

// Except for GetLengthSid, the system calls go through the private Forward template, which takes
// the matching table entry and the unchanged arguments and makes the null test in one place. The
// object keeps no state but a reference to the table, so the table must outlive it, and copies
// share the same table. Results and last-error values of present entries come back untouched, so
// the caller must read GetLastError before it makes another system call.
class SecurityApi {
 public:
  // Cannot be mistaken for a real length, since the longest SID takes 68 bytes (8 plus 15
  // sub-authorities of 4). Test for it before adding to it: in a DWORD, 0xFFFFFFFF + 8 wraps to 7.
  static constexpr DWORD kMissingSidLength = 0xFFFFFFFF;

  // Binds to the caller's table without copying it, so the direct result of ResolveSecurityApi, a
  // temporary, would leave the reference dangling after the statement.
  explicit SecurityApi(const SecurityApiTable& table) : t_(table) {}

  BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS cls, void* info, DWORD length,
                           DWORD* needed) const {
    return Forward(t_.getTokenInformation, token, cls, info, length, needed);
  }
  DWORD GetLengthSid(PSID sid) const {
    // Tested here because Forward would return 0, which differs from the value promised for this
    // function.
    if (t_.getLengthSid == nullptr) {
      SetLastError(kLaunchMissingFunction);
      return kMissingSidLength;
    }
    return t_.getLengthSid(sid);
  }
  BOOL CopySid(DWORD length, PSID target, PSID source) const {
    return Forward(t_.copySid, length, target, source);
  }
  BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD revision) const {
    return Forward(t_.initializeSecurityDescriptor, sd, revision);
  }
  BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL* present, PACL* dacl,
                                 BOOL* defaulted) const {
    return Forward(t_.getSecurityDescriptorDacl, sd, present, dacl, defaulted);
  }
  // The descriptor stores the `dacl` pointer, not a copy, so the list must stay allocated while
  // the descriptor is in use.
  BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL present, PACL dacl,
                                 BOOL defaulted) const {
    return Forward(t_.setSecurityDescriptorDacl, sd, present, dacl, defaulted);
  }
  BOOL GetAclInformation(PACL acl, void* info, DWORD length, ACL_INFORMATION_CLASS cls) const {
    return Forward(t_.getAclInformation, acl, info, length, cls);
  }
  BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) const {
    return Forward(t_.initializeAcl, acl, length, revision);
  }
  BOOL GetAce(PACL acl, DWORD index, void** ace) const { return Forward(t_.getAce, acl, index, ace); }
  BOOL AddAce(PACL acl, DWORD revision, DWORD startIndex, void* aces, DWORD length) const {
    return Forward(t_.addAce, acl, revision, startIndex, aces, length);
  }
  BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid) const {
    return Forward(t_.addAccessAllowedAce, acl, revision, mask, sid);
  }
  BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) const {
    return Forward(t_.openProcessToken, process, access, token);
  }
  BOOL ImpersonateLoggedOnUser(HANDLE token) const {
    return Forward(t_.impersonateLoggedOnUser, token);
  }
  BOOL RevertToSelf() const { return Forward(t_.revertToSelf); }
  // A sizing call with too small a buffer also returns 0, with ERROR_INSUFFICIENT_BUFFER and the
  // size in *needed. With a null entry *needed is not written, so check the last-error value
  // before using it.
  BOOL GetUserObjectSecurity(HANDLE object, SECURITY_INFORMATION* info, PSECURITY_DESCRIPTOR sd,
                             DWORD length, DWORD* needed) const {
    return Forward(t_.getUserObjectSecurity, object, info, sd, length, needed);
  }
  BOOL SetUserObjectSecurity(HANDLE object, SECURITY_INFORMATION* info,
                             PSECURITY_DESCRIPTOR sd) const {
    return Forward(t_.setUserObjectSecurity, object, info, sd);
  }
  HWINSTA OpenWindowStationW(const wchar_t* name, BOOL inherit, ACCESS_MASK access) const {
    return Forward(t_.openWindowStation, name, inherit, access);
  }
  BOOL CloseWindowStation(HWINSTA station) const { return Forward(t_.closeWindowStation, station); }
  HDESK OpenDesktopW(const wchar_t* name, DWORD flags, BOOL inherit, ACCESS_MASK access) const {
    return Forward(t_.openDesktop, name, flags, inherit, access);
  }
  BOOL CloseDesktop(HDESK desktop) const { return Forward(t_.closeDesktop, desktop); }
  HWINSTA GetProcessWindowStation() const { return Forward(t_.getProcessWindowStation); }
  BOOL SetProcessWindowStation(HWINSTA station) const {
    return Forward(t_.setProcessWindowStation, station);
  }

 private:
  // The return type is that of the call itself, so the empty braces below become FALSE for a BOOL
  // and null for an HWINSTA or HDESK.
  template <typename Fn, typename... Args>
  static auto Forward(Fn fn, Args... args) -> decltype(fn(args...)) {
    if (fn == nullptr) {
      SetLastError(kLaunchMissingFunction);
      return {};
    }
    return fn(args...);
  }

  const SecurityApiTable& t_;
};

}  // namespace sfx
