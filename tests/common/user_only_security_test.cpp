// The descriptor text of folders a run keeps for its user alone.
#include "common/secure_folder.h"

#include <gtest/gtest.h>

#include "tests/support/acl_text.h"

namespace sfx {
namespace {

// The folder lets in this user alone (with SYSTEM and the administrators),
// nothing inherited from the shared parent. Wine keeps no folder ACL, so the
// text the folder is created with is read back as the system parses it.
TEST(ReadMeFolderAcl, ThisUserSystemAndAdministratorsOnlyNothingInherited) {
  const std::wstring text = UserOnlySecurity();
  const test::ParsedAcl acl = test::ParseAclText(text.c_str());
  ASSERT_TRUE(acl.parsed) << text;
  EXPECT_TRUE(acl.isProtected);
  const WELL_KNOWN_SID_TYPE kWho[] = {WinNullSid /* this user */, WinLocalSystemSid,
                                      WinBuiltinAdministratorsSid};
  ASSERT_EQ(acl.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(acl.entries[i].type, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(acl.entries[i].flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    EXPECT_EQ(acl.entries[i].mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << i;
    EXPECT_EQ(acl.entries[i].sid, test::AccountSid(kWho[i])) << i;
  }
}

}  // namespace
}  // namespace sfx
