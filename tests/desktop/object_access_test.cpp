// The logon SID and the DACL entries, through fakes that hold real ACLs.
#include "desktop/object_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "desktop/heap_block.h"
#include "desktop/logon_sid.h"
#include "tests/desktop/fake_security.h"

namespace sfx {
namespace {

using test::AceView;
using test::DaclState;
using test::FakeSecurity;

TEST(FindLogonSid, CopiesTheTokensLogonSessionSid) {
  HANDLE raw = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
  // Takes ownership at once, so the token is closed even when a failed ASSERT leaves the test
  // early.
  UniqueKernelHandle token(raw);
  // Uses the process table instead of the fakes, so the SID comes from the token the test itself
  // runs under.
  SecurityApi api(ProcessSecurityApiTable());
  HeapBlock sid;
  StepResult r = FindLogonSid(api, GetProcessHeap(), token.get(), &sid);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(IsValidSid(sid.get()));
  // S-1-5-5-x-y
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  EXPECT_EQ(0, memcmp(&nt, GetSidIdentifierAuthority(sid.get()), sizeof(nt)));
  // Stops the test on a wrong count before a sub-authority is read. Only the first one is compared
  // below, because the other two differ from logon to logon.
  ASSERT_EQ(3, *GetSidSubAuthorityCount(sid.get()));
  EXPECT_EQ(static_cast<DWORD>(SECURITY_LOGON_IDS_RID), *GetSidSubAuthority(sid.get(), 0));
}

TEST(GrantAccess, AppendsTheNewEntriesAfterTheOldOnes) {
  const std::vector<BYTE> sid = test::LogonSid(0x1234);
  const AceView everyone{ACCESS_ALLOWED_ACE_TYPE, 0, 0x1, test::EveryoneSid()};
  const AceView other{ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, 0x20, test::LogonSid(9)};
  // The window station is expected to receive two entries for the SID, in this order, and the
  // desktop one. Flags and masks are written as numbers here, so a change to the granted rights
  // has to be made in these tests as well.
  const AceView inheritOnly{ACCESS_ALLOWED_ACE_TYPE, 0x0B, 0xF0000000, sid};
  const AceView stationItself{ACCESS_ALLOWED_ACE_TYPE, 0x04, 0x000F037F, sid};
  const AceView desktopEntry{ACCESS_ALLOWED_ACE_TYPE, 0x00, 0x000F01FF, sid};
  const struct {
    const char* name;
    DaclState state;
    std::vector<AceView> old;
  } kCases[] = {
      {"absent DACL", DaclState::kAbsent, {}},
      {"null DACL", DaclState::kNull, {}},
      {"empty DACL", DaclState::kPresent, {}},
      {"two entries", DaclState::kPresent, {everyone, other}},
  };
  for (const auto& c : kCases) {
    // A new fake for each case, so that entries granted in one case cannot be found in the next.
    FakeSecurity fake;
    for (test::FakeObject* object : {&fake.station, &fake.desktop}) {
      object->state = c.state;
      // The ACL bytes are kept only for a present DACL. This also removes the Everyone entry that
      // the constructor puts on both objects.
      object->acl = c.state == DaclState::kPresent ? test::MakeAcl(c.old) : std::vector<BYTE>();
    }
    SecurityApi api(fake.table);
    PSID psid = const_cast<BYTE*>(sid.data());
    StepResult r = GrantWindowStationAccess(api, GetProcessHeap(), FakeSecurity::InteractiveStation(), psid);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    r = GrantDesktopAccess(api, GetProcessHeap(), FakeSecurity::InteractiveDesktop(), psid);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;

    // The expected list is the old entries, unchanged and in their order, followed by the new
    // ones. With an absent, null or empty DACL only the new ones remain.
    std::vector<AceView> station = c.old;
    station.push_back(inheritOnly);
    station.push_back(stationItself);
    std::vector<AceView> desktop = c.old;
    desktop.push_back(desktopEntry);
    // The state is checked apart from the entries, because ReadAcl gives a list for the stored
    // bytes only and cannot show that an absent or null DACL has become a present one.
    EXPECT_EQ(DaclState::kPresent, fake.station.state) << c.name;
    EXPECT_TRUE(station == test::ReadAcl(fake.station.acl)) << c.name;
    EXPECT_TRUE(desktop == test::ReadAcl(fake.desktop.acl)) << c.name;
  }
}

// Each start grants again; an entry the SID already holds is not appended a
// second time, and a DACL that holds them all is not written.
TEST(GrantAccess, EntriesTheSidAlreadyHoldsAreNotAppendedAgain) {
  const std::vector<BYTE> sid = test::LogonSid(0x1234);
  const AceView inheritOnly{ACCESS_ALLOWED_ACE_TYPE, 0x0B, 0xF0000000, sid};
  const AceView stationItself{ACCESS_ALLOWED_ACE_TYPE, 0x04, 0x000F037F, sid};
  const AceView desktopEntry{ACCESS_ALLOWED_ACE_TYPE, 0x00, 0x000F01FF, sid};
  const AceView everyone{ACCESS_ALLOWED_ACE_TYPE, 0, 0x1, test::EveryoneSid()};
  // Each of the next three entries differs from stationItself in a single field: the SID, the
  // mask, which lacks the bits of 0x000F0000, or the flags. None of them may count as the entry
  // already held.
  AceView otherSid = stationItself;
  otherSid.sid = test::LogonSid(0x1235);
  AceView fewerRights = stationItself;
  fewerRights.mask = 0x037F;
  AceView otherFlags = stationItself;
  otherFlags.flags = 0;
  // Holds every bit of desktopEntry and one more, so the SID already has the rights and nothing is
  // to be appended.
  AceView moreRights = desktopEntry;
  moreRights.mask |= ACCESS_SYSTEM_SECURITY;
  const struct {
    const char* name;
    std::vector<AceView> stationBefore, stationAfter, desktopBefore, desktopAfter;
  } kCases[] = {
      {"both held", {everyone, inheritOnly, stationItself}, {everyone, inheritOnly, stationItself},
       {desktopEntry, everyone}, {desktopEntry, everyone}},
      {"one of two held", {stationItself}, {stationItself, inheritOnly},
       {moreRights}, {moreRights}},
      {"other SID, fewer rights, other flags",
       {otherSid, fewerRights, otherFlags},
       {otherSid, fewerRights, otherFlags, inheritOnly, stationItself},
       {everyone}, {everyone, desktopEntry}},
  };
  for (const auto& c : kCases) {
    FakeSecurity fake;
    fake.station.acl = test::MakeAcl(c.stationBefore);
    fake.desktop.acl = test::MakeAcl(c.desktopBefore);
    SecurityApi api(fake.table);
    PSID psid = const_cast<BYTE*>(sid.data());
    // Both rounds are compared with the same expected lists, so an entry appended again in the
    // second one would show as an extra element.
    for (int start = 0; start < 2; ++start) {
      ASSERT_TRUE(GrantWindowStationAccess(api, GetProcessHeap(), FakeSecurity::InteractiveStation(), psid).ok);
      ASSERT_TRUE(GrantDesktopAccess(api, GetProcessHeap(), FakeSecurity::InteractiveDesktop(), psid).ok);
      EXPECT_TRUE(c.stationAfter == test::ReadAcl(fake.station.acl)) << c.name << " start " << start;
      EXPECT_TRUE(c.desktopAfter == test::ReadAcl(fake.desktop.acl)) << c.name << " start " << start;
    }
    // The second start found everything and wrote nothing.
    const auto writes = std::count_if(fake.calls.begin(), fake.calls.end(), [](const std::string& call) {
      // rfind with position 0 can match only at the start of the text, which makes it a prefix
      // test. The object's name after the blank is ignored, so station and desktop writes are
      // counted together.
      return call.rfind("SetUserObjectSecurity", 0) == 0;
    });
    // Each comparison adds 1 when that object had to change, giving 0, 1 and 2 for the three
    // cases. In the last case the station gains two entries but counts once, so both must go in
    // with a single write.
    const int firstStartWrites = (c.stationBefore != c.stationAfter) + (c.desktopBefore != c.desktopAfter);
    EXPECT_EQ(writes, firstStartWrites) << c.name;
  }
}

TEST(GrantAccess, RefusedDaclLeavesTheObjectAsItWasAndReportsTheSystemValue) {
  FakeSecurity fake;
  // Holds the Everyone entry from the constructor, so the comparison at the end is between ACLs
  // with content.
  const std::vector<BYTE> before = fake.station.acl;
  // The fake returns this error before it stores anything, and the same value must arrive
  // unchanged in r.error.
  fake.setObjectSecurityError = ERROR_ACCESS_DENIED;
  SecurityApi api(fake.table);
  std::vector<BYTE> sid = test::LogonSid(1);
  StepResult r = GrantWindowStationAccess(api, GetProcessHeap(), FakeSecurity::InteractiveStation(),
                                          sid.data());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), r.error);
  EXPECT_EQ(before, fake.station.acl);
}

}  // namespace
}  // namespace sfx
