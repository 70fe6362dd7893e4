/*
 * Answers window-station, desktop and token calls from state that a test can set and inspect.
 * Constructing a FakeSecurity publishes it through g_live and puts the functions below into its
 * table; they take no context argument, so that pointer is their one way to the test's state.
 * Security calls on the two pretend objects read and replace ACL bytes in memory, while token and
 * SID calls go on to Windows unless a failure field is set. MakeAcl and ReadAcl convert between
 * those bytes and AceView lists, so a test can prepare a DACL and compare the outcome.
 */
#include "tests/desktop/fake_security.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace sfx::test {

namespace {

// Set by the constructor and cleared by the destructor. The fake functions use it without a null
// check, so the table may be called only while its FakeSecurity lives.
FakeSecurity* g_live = nullptr;

// Gives null for SavedStation and for unknown handles; the two security calls below treat that as
// an invalid handle.
FakeObject* Object(HANDLE handle) {
  if (handle == FakeSecurity::InteractiveStation()) return &g_live->station;
  if (handle == FakeSecurity::InteractiveDesktop()) return &g_live->desktop;
  return nullptr;
}

const char* StationName(HWINSTA station) {
  if (station == FakeSecurity::SavedStation()) return "saved";
  if (station == FakeSecurity::InteractiveStation()) return "winsta0";
  return "?";
}

void Log(const std::string& call) { g_live->calls.push_back(call); }

BOOL WINAPI FakeOpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  Log("OpenProcessToken");
  BOOL ok = ::OpenProcessToken(process, access, token);
  // Remembers the handle value without owning it; closing it stays the caller's task.
  if (ok) g_live->lastToken = *token;
  return ok;
}

BOOL WINAPI FakeGetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS cls, void* info,
                                    DWORD length, DWORD* needed) {
  FakeSecurity& f = *g_live;
  // A zero length marks the size query. This check comes first, so groupsSizeQueryError wins when
  // groupsNeededBytes is set too.
  if (length == 0 && f.groupsSizeQueryError != 0) {
    SetLastError(f.groupsSizeQueryError);
    return FALSE;
  }
  // Reports the test's size without asking Windows, so the size a caller sees here need not match
  // what the real read requires.
  if (length == 0 && f.groupsNeededBytes != 0) {
    *needed = f.groupsNeededBytes;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (length > 0 && f.groupsReadFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  BOOL ok = ::GetTokenInformation(token, cls, info, length, needed);
  // Edits the caller's buffer after the real read: the groups and their SIDs stay, and only the
  // bits that mark the logon SID are cleared.
  if (ok && f.hideLogonSid && cls == TokenGroups) {
    auto* groups = static_cast<TOKEN_GROUPS*>(info);
    for (DWORD i = 0; i < groups->GroupCount; ++i) groups->Groups[i].Attributes &= ~SE_GROUP_LOGON_ID;
  }
  return ok;
}

BOOL WINAPI FakeCopySid(DWORD length, PSID target, PSID source) {
  if (g_live->copySidFails) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return ::CopySid(length, target, source);
}

BOOL WINAPI FakeImpersonateLoggedOnUser(HANDLE) {
  Log("ImpersonateLoggedOnUser");
  ++g_live->impersonation;
  return TRUE;
}

BOOL WINAPI FakeRevertToSelf() {
  Log("RevertToSelf");
  if (g_live->revertError != 0) {
    SetLastError(g_live->revertError);
    return FALSE;
  }
  // Resets to zero instead of counting down, because one RevertToSelf ends the impersonation
  // however often it was begun.
  g_live->impersonation = 0;
  return TRUE;
}

std::vector<BYTE> Descriptor(const FakeObject& object) {
  SECURITY_DESCRIPTOR absolute;
  InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  // An absent DACL is expressed by not calling SetSecurityDescriptorDacl at all, which leaves the
  // present flag clear. A null DACL has the flag set and a null pointer, so readers can tell the
  // two apart.
  if (object.state != DaclState::kAbsent) {
    PACL acl = object.state == DaclState::kNull
                   ? nullptr
                   : reinterpret_cast<PACL>(const_cast<BYTE*>(object.acl.data()));
    SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE);
  }
  DWORD size = 0;
  // The first call has no buffer and fails on purpose, giving only the size; the second writes the
  // descriptor and its ACL as one block that can be copied with memcpy.
  MakeSelfRelativeSD(&absolute, nullptr, &size);
  std::vector<BYTE> bytes(size);
  MakeSelfRelativeSD(&absolute, bytes.data(), &size);
  return bytes;
}

BOOL WINAPI FakeGetUserObjectSecurity(HANDLE handle, SECURITY_INFORMATION* info,
                                      PSECURITY_DESCRIPTOR sd, DWORD length, DWORD* needed) {
  FakeObject* object = Object(handle);
  Log(std::string("GetUserObjectSecurity ") + (object ? object->name : "?"));
  if (object == nullptr || *info != DACL_SECURITY_INFORMATION) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The size is stored before the length is checked, so a caller can ask with length 0, get
  // ERROR_INSUFFICIENT_BUFFER and the size, and then call again with a large enough buffer.
  std::vector<BYTE> bytes = Descriptor(*object);
  *needed = static_cast<DWORD>(bytes.size());
  if (length < bytes.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(sd, bytes.data(), bytes.size());
  return TRUE;
}

BOOL WINAPI FakeSetUserObjectSecurity(HANDLE handle, SECURITY_INFORMATION* info,
                                      PSECURITY_DESCRIPTOR sd) {
  FakeObject* object = Object(handle);
  Log(std::string("SetUserObjectSecurity ") + (object ? object->name : "?"));
  // Returns before the object is touched, so a simulated refusal leaves its state and ACL as they
  // were.
  if (g_live->setObjectSecurityError != 0) {
    SetLastError(g_live->setObjectSecurityError);
    return FALSE;
  }
  if (object == nullptr || *info != DACL_SECURITY_INFORMATION) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted)) return FALSE;
  object->state = !present ? DaclState::kAbsent : acl == nullptr ? DaclState::kNull : DaclState::kPresent;
  object->acl.clear();
  if (acl != nullptr) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(acl);
    // Copies the whole ACL, AclSize bytes, because it lies in the caller's descriptor, which may
    // be gone after this call.
    object->acl.assign(bytes, bytes + acl->AclSize);
  }
  return TRUE;
}

HWINSTA WINAPI FakeOpenWindowStation(const wchar_t* name, BOOL, ACCESS_MASK access) {
  Log("OpenWindowStationW");
  // The access mask must match exactly, so asking for more than READ_CONTROL | WRITE_DAC fails
  // just as asking for less does.
  if (std::wcscmp(name, L"winsta0") != 0 || access != (READ_CONTROL | WRITE_DAC)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ++g_live->station.opened;
  return FakeSecurity::InteractiveStation();
}

BOOL WINAPI FakeCloseWindowStation(HWINSTA station) {
  Log(std::string("CloseWindowStation ") + StationName(station));
  // As on Windows: the process's own station cannot be closed.
  if (station == g_live->current) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // Reached only when the close succeeds. For closed to catch up with opened, the process must be
  // switched to another station before this one is closed.
  if (station == FakeSecurity::InteractiveStation()) ++g_live->station.closed;
  return TRUE;
}

HDESK WINAPI FakeOpenDesktop(const wchar_t* name, DWORD, BOOL, ACCESS_MASK) {
  Log("OpenDesktopW");
  // Desktops are looked up in the process's current window station.
  if (std::wcscmp(name, L"default") != 0 || g_live->current != FakeSecurity::InteractiveStation()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  ++g_live->desktop.opened;
  return FakeSecurity::InteractiveDesktop();
}

BOOL WINAPI FakeCloseDesktop(HDESK desktop) {
  Log("CloseDesktop");
  if (desktop == FakeSecurity::InteractiveDesktop()) ++g_live->desktop.closed;
  return TRUE;
}

HWINSTA WINAPI FakeGetProcessWindowStation() {
  Log("GetProcessWindowStation");
  return g_live->current;
}

// Accepts any handle. The stored value decides whether FakeOpenDesktop finds the desktop and which
// station FakeCloseWindowStation refuses to close, so the order is switch, open the desktop,
// switch back, close the station.
BOOL WINAPI FakeSetProcessWindowStation(HWINSTA station) {
  Log(std::string("SetProcessWindowStation ") + StationName(station));
  g_live->current = station;
  return TRUE;
}

}  // namespace

FakeSecurity::FakeSecurity() {
  g_live = this;
  // Copied first, so that entries not replaced below keep the process table's functions.
  table = ProcessSecurityApiTable();
  table.openProcessToken = FakeOpenProcessToken;
  table.getTokenInformation = FakeGetTokenInformation;
  table.copySid = FakeCopySid;
  table.impersonateLoggedOnUser = FakeImpersonateLoggedOnUser;
  table.revertToSelf = FakeRevertToSelf;
  table.getUserObjectSecurity = FakeGetUserObjectSecurity;
  table.setUserObjectSecurity = FakeSetUserObjectSecurity;
  table.openWindowStation = FakeOpenWindowStation;
  table.closeWindowStation = FakeCloseWindowStation;
  table.openDesktop = FakeOpenDesktop;
  table.closeDesktop = FakeCloseDesktop;
  table.getProcessWindowStation = FakeGetProcessWindowStation;
  table.setProcessWindowStation = FakeSetProcessWindowStation;
  // Both objects start with one entry of their own, for Everyone.
  station.acl = MakeAcl({{ACCESS_ALLOWED_ACE_TYPE, 0, 0x1, EveryoneSid()}});
  desktop.acl = MakeAcl({{ACCESS_ALLOWED_ACE_TYPE, 0, 0x2, EveryoneSid()}});
}

FakeSecurity::~FakeSecurity() { g_live = nullptr; }

std::vector<BYTE> SidBytes(PSID sid) {
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::vector<BYTE> LogonSid(DWORD n) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  AllocateAndInitializeSid(&nt, 3, SECURITY_LOGON_IDS_RID, 0, n, 0, 0, 0, 0, 0, &sid);
  // The bytes are copied out before FreeSid releases the SID, so the vector owns its data.
  std::vector<BYTE> bytes = SidBytes(sid);
  FreeSid(sid);
  return bytes;
}

std::vector<BYTE> EveryoneSid() {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID sid = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid);
  std::vector<BYTE> bytes = SidBytes(sid);
  FreeSid(sid);
  return bytes;
}

std::vector<AceView> ReadAcl(const std::vector<BYTE>& bytes) {
  std::vector<AceView> entries;
  // Without an ACL header there is no AceCount to read. A valid ACL with no entries gives an empty
  // list too, so only DaclState tells these cases apart.
  if (bytes.empty()) return entries;
  auto* acl = reinterpret_cast<PACL>(const_cast<BYTE*>(bytes.data()));
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(acl, i, &raw)) break;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    // SidStart is just the first DWORD of the SID; SidBytes takes the full length from the SID
    // itself.
    entries.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask, SidBytes(&ace->SidStart)});
  }
  return entries;
}

std::vector<BYTE> MakeAcl(const std::vector<AceView>& entries) {
  DWORD size = sizeof(ACL);
  // The size up to SidStart is used because SidStart already belongs to the SID and would be
  // counted twice with sizeof. One entry for Everyone takes 8 + 12 bytes, which with the 8-byte
  // ACL header makes 28.
  for (const auto& e : entries) size += offsetof(ACCESS_ALLOWED_ACE, SidStart) + e.sid.size();
  std::vector<BYTE> bytes(size);
  auto* acl = reinterpret_cast<PACL>(bytes.data());
  InitializeAcl(acl, size, ACL_REVISION);
  for (const auto& e : entries) {
    AddAccessAllowedAceEx(acl, ACL_REVISION, e.flags, e.mask, const_cast<BYTE*>(e.sid.data()));
  }
  return bytes;
}

}  // namespace sfx::test
