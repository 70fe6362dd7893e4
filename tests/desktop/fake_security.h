// A SecurityApiTable for tests: the window stations and the desktop are
// pretend objects whose DACLs are real ACLs held in memory (Wine keeps none on
// the real ones), the process's window station and the impersonation are
// tracked, and chosen calls can be made to fail. Token, SID and ACL functions
// are the real ones unless a failure is asked for.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "desktop/security_api_table.h"

namespace sfx::test {

// One access-control entry as read back from an ACL.
struct AceView {
  BYTE type = 0;
  BYTE flags = 0;
  DWORD mask = 0;
  std::vector<BYTE> sid;
  bool operator==(const AceView& o) const {
    return type == o.type && flags == o.flags && mask == o.mask && sid == o.sid;
  }
};
std::vector<AceView> ReadAcl(const std::vector<BYTE>& acl);
// An ACL of access-allowed entries, in this order.
std::vector<BYTE> MakeAcl(const std::vector<AceView>& entries);
std::vector<BYTE> SidBytes(PSID sid);
// A logon SID S-1-5-5-0-<n>, and Everyone.
std::vector<BYTE> LogonSid(DWORD n);
std::vector<BYTE> EveryoneSid();

enum class DaclState { kAbsent, kNull, kPresent };

struct FakeObject {
  explicit FakeObject(const char* objectName) : name(objectName) {}
  const char* name;
  DaclState state = DaclState::kPresent;
  std::vector<BYTE> acl;  // with kPresent
  int opened = 0;
  int closed = 0;
};

class FakeSecurity {
 public:
  // Only one at a time: the fake functions reach the live one.
  FakeSecurity();
  ~FakeSecurity();
  FakeSecurity(const FakeSecurity&) = delete;
  FakeSecurity& operator=(const FakeSecurity&) = delete;

  static HWINSTA SavedStation() { return reinterpret_cast<HWINSTA>(0x5A00); }
  static HWINSTA InteractiveStation() { return reinterpret_cast<HWINSTA>(0x5B00); }
  static HDESK InteractiveDesktop() { return reinterpret_cast<HDESK>(0x5C00); }

  SecurityApiTable table;
  FakeObject station{"winsta0"};
  FakeObject desktop{"default"};
  HWINSTA current = SavedStation();  // the process's window station
  int impersonation = 0;             // > 0 while the thread impersonates
  HANDLE lastToken = nullptr;        // the real token the start opened
  std::vector<std::string> calls;    // the object-level calls, in order

  // Failures to simulate.
  DWORD groupsSizeQueryError = 0;   // the first token query fails with this
  DWORD groupsNeededBytes = 0;      // the first token query reports this size
  bool groupsReadFails = false;     // the second token query fails
  bool hideLogonSid = false;        // no group carries SE_GROUP_LOGON_ID
  bool copySidFails = false;
  DWORD setObjectSecurityError = 0;
  DWORD revertError = 0;            // RevertToSelf fails with this; the impersonation stays
};

}  // namespace sfx::test
