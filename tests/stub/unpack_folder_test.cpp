// The unpack folder as the stub creates and holds it, and the extraction
// output that creates every file inside relative to it.
#include "stub/unpack_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <gtest/gtest.h>

#include <string>

#include "common/file_layer.h"
#include "common/secure_folder.h"
#include "stub/held_folder_output.h"
#include "tests/support/acl_text.h"
#include "tests/support/host_links.h"
#include "tests/support/test_support.h"
#include "tests/support/wine_support.h"

namespace sfx {
namespace {

using test::TempFolder;

// Renaming or deleting a folder takes DELETE access to it, which the held
// handle does not share; once it is let go, both work again.
TEST(UnpackFolderTest, IsHeldSoThatItCannotBeRenamedOrReplacedUntilLetGo) {
  TempFolder temp;
  UnpackFolder folder = CreateNewUnpackFolder(temp / L"P", kAdminOwnedFolderSecurity);
  ASSERT_TRUE(folder.created());
  EXPECT_EQ(folder.path, temp / L"P");
  EXPECT_FALSE(MoveFileW(folder.path.c_str(), (temp / L"moved").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(RemoveDirectoryW(folder.path.c_str()));
  EXPECT_TRUE(IsExistingFolder(folder.path));
  // Its own work inside goes on: the setup program's current directory, a
  // file written in it.
  test::WriteBytes(folder.path + L"\\inside.txt", "x");
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  EXPECT_TRUE(SetCurrentDirectoryW(folder.path.c_str()));
  SetCurrentDirectoryW(saved);

  folder.held.reset();
  EXPECT_TRUE(MoveFileW(folder.path.c_str(), (temp / L"moved").c_str()));
}

// The folder's ACL is given in the creating call. Wine keeps no folder ACL
// (it shows one made from the host's file modes), so there the text is read
// back as the system parses it; on Windows the folder's own DACL is compared
// too.
TEST(UnpackFolderTest, AdministratorsAndSystemFullControlUsersReadNothingInherited) {
  const test::ParsedAcl acl = test::ParseAclText(kAdminOwnedFolderSecurity);
  ASSERT_TRUE(acl.parsed);
  EXPECT_TRUE(acl.isProtected);
  const struct {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK mask;
  } kEntries[] = {{WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                  {WinLocalSystemSid, FILE_ALL_ACCESS},
                  {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
  ASSERT_EQ(acl.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(acl.entries[i].type, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(acl.entries[i].flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    EXPECT_EQ(acl.entries[i].mask, kEntries[i].mask) << i;
    EXPECT_EQ(acl.entries[i].sid, test::AccountSid(kEntries[i].who)) << i;
  }

  if (test::RunningUnderWine()) GTEST_SKIP() << "Wine keeps no folder ACL";
  TempFolder temp;
  UnpackFolder folder = CreateNewUnpackFolder(temp / L"P", kAdminOwnedFolderSecurity);
  ASSERT_TRUE(folder.created());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(folder.path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  UniqueLocalMemory owner(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  EXPECT_EQ(dacl->AceCount, 3u);
}

// A typed or browsed folder is trusted only as a chain of real folders.
// Wine shows another user's link as a host symbolic link, which it opens
// followed even when asked not to: the level's handle then lies elsewhere
// than its parent and name say, and the chain is refused. On Windows the
// handle of a junction or symbolic link opened as itself carries the
// reparse attribute, and its owner decides (IsTrustedLinkOwner).
TEST(FolderChainTest, AnotherUsersLinkOnTheWayRefusesTheFolder) {
  TempFolder temp;
  ASSERT_TRUE(MakeFolder(temp / L"real"));
  ASSERT_TRUE(MakeFolder(temp / L"elsewhere"));
  if (!test::PlantUnixLink(temp / L"link", temp / L"elsewhere")) GTEST_SKIP() << "no host links here";
  const struct {
    std::wstring text;
    ChainStatus status;
  } kCases[] = {
      {temp / L"real", ChainStatus::kOpened},
      {temp / L"REAL\\", ChainStatus::kOpened},
      {temp / L"real\\new\\newer", ChainStatus::kMissing},
      {temp / L"link", ChainStatus::kRefused},
      {temp / L"link\\new", ChainStatus::kRefused},
      {temp / L"real\\..\\link", ChainStatus::kRefused},
  };
  for (const auto& c : kCases) {
    const FolderChain chain = OpenFolderChain(c.text);
    EXPECT_EQ(chain.status, c.status) << c.text;
    EXPECT_EQ(chain.last.valid(), c.status != ChainStatus::kRefused) << c.text;
  }
  EXPECT_EQ(OpenFolderChain(temp / L"real\\new\\newer").missingLevels,
            (std::vector<std::wstring>{L"new", L"newer"}));
  // Nothing is created behind the link.
  EXPECT_FALSE(CreateNewUnpackFolder(temp / L"link\\P", nullptr).created());
  EXPECT_FALSE(test::Exists(temp / L"elsewhere\\P"));
  test::RemoveUnixLink(temp / L"link");
}

// Only the administrators, SYSTEM and TrustedInstaller own links that no
// other user made or can retarget. Wine owns every file by the user's own
// account, so the owners are shown as a table.
TEST(FolderChainTest, OnlyAdministratorsSystemAndTrustedInstallerOwnTrustedLinks) {
  const struct {
    const wchar_t* sid;
    bool trusted;
  } kCases[] = {
      {L"S-1-5-32-544", true},  // Administrators
      {L"S-1-5-18", true},      // SYSTEM
      {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
      {L"S-1-5-32-545", false},  // Users
      {L"S-1-5-11", false},      // Authenticated Users
      {L"S-1-1-0", false},       // Everyone
      {L"S-1-5-21-1-2-3-1001", false},  // some user
      {L"S-1-5-21-1-2-3-500", false},   // an administrator's own account: the group made it
      {L"S-1-5-80-1-2-3-4-5", false},   // another service
  };
  for (const auto& c : kCases) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(c.sid, &sid)) << c.sid;
    EXPECT_EQ(IsTrustedLinkOwner(sid), c.trusted) << c.sid;
    LocalFree(sid);
  }
  EXPECT_FALSE(IsTrustedLinkOwner(nullptr));
}

// A typed new nested folder: the missing levels are made protected and
// held, and the topmost one made is what the clean-up removes.
TEST(UnpackFolderTest, ANewNestedFolderKeepsTheLevelsItMakesAndRemovesThemAfter) {
  TempFolder temp;
  UnpackFolder folder = CreateNewUnpackFolder(temp / L"NewA\\NewB\\NewC", kAdminOwnedFolderSecurity);
  ASSERT_TRUE(folder.created());
  EXPECT_EQ(folder.path, temp / L"NewA\\NewB\\NewC");
  EXPECT_EQ(folder.cleanup.path, temp / L"NewA");
  EXPECT_EQ(folder.levels.size(), 2u);
  // Held: no level can be renamed while the run lasts.
  EXPECT_FALSE(MoveFileW((temp / L"NewA\\NewB").c_str(), (temp / L"NewA\\moved").c_str()));
  test::WriteBytes(folder.path + L"\\file.txt", "x");
  folder.held.reset();
  folder.levels.clear();
  EXPECT_TRUE(RemoveHeldTree(folder.cleanup));
  EXPECT_FALSE(test::Exists(temp / L"NewA"));
}

// The ACL of a work folder: an elevated run keeps it from the user's own
// unelevated processes; a run without elevation (a standard user's, UAC off,
// a limited account on XP) must get full control for its own user, or it
// could not write into the folder it made. Wine's token is always elevated,
// so the token's facts are given through the seam.
TEST(UnpackFolderTest, ARunWithoutElevationGrantsItsOwnUserFullControl) {
  constexpr wchar_t kUser[] = L"S-1-5-21-1-2-3-1001";
  PSID userSid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(kUser, &userSid));
  const auto* userBytes = static_cast<const BYTE*>(userSid);
  const std::vector<BYTE> user(userBytes, userBytes + GetLengthSid(userSid));
  LocalFree(userSid);
  const struct {
    const char* label;
    TokenFacts token;
    size_t entries;
  } kCases[] = {
      {"elevated administrator", {true, kUser}, 3},
      {"standard user", {false, kUser}, 4},
      {"user unreadable", {false, L""}, 3},
  };
  for (const auto& c : kCases) {
    const test::ParsedAcl acl = test::ParseAclText(WorkFolderSecurity(c.token).c_str());
    ASSERT_TRUE(acl.parsed) << c.label;
    EXPECT_TRUE(acl.isProtected) << c.label;
    ASSERT_EQ(acl.entries.size(), c.entries) << c.label;
    if (c.entries == 4) {
      EXPECT_EQ(acl.entries[3].mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << c.label;
      EXPECT_EQ(acl.entries[3].flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << c.label;
      EXPECT_EQ(acl.entries[3].sid, user) << c.label;
    }
  }
  // This process: elevated under Wine, so the administrators' ACL.
  if (ProcessTokenFacts().elevated) {
    EXPECT_EQ(WorkFolderSecurity(), kAdminOwnedFolderSecurity);
  }
}

// Every file and folder is created new relative to the held folder: a name
// someone put there before is a failure, never written through or entered.
TEST(HeldFolderOutputTest, CreatesEveryFileAndFolderNewAndNeverWritesThroughAName) {
  TempFolder temp;
  UnpackFolder folder = CreateNewUnpackFolder(temp / L"P", nullptr);
  ASSERT_TRUE(folder.created());
  const std::wstring in = folder.path + L"\\";
  test::WriteBytes(in + L"setup.exe", "planted");
  test::WriteBytes(in + L"planted\\inner.txt", "planted");
  HeldFolderOutput output(folder.path, folder.held.get());
  const struct {
    const wchar_t* label;
    std::wstring path;
    bool created;
  } kCases[] = {
      {L"a new file", in + L"a.txt", true},
      {L"a file planted before", in + L"setup.exe", false},
      {L"a new subfolder", in + L"sub\\deeper\\b.txt", true},
      {L"the same subfolder in other case", in + L"SUB\\Deeper\\c.txt", true},
      {L"a file of this run's twice", in + L"a.txt", false},
      {L"into a folder planted before", in + L"planted\\d.txt", false},
      {L"below a file", in + L"setup.exe\\e.txt", false},
      {L"a level of dots", in + L"sub\\..\\f.txt", false},
      {L"outside the folder", temp / L"g.txt", false},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<OutputFile> file = output.NewFile(c.path);
    EXPECT_EQ(file != nullptr, c.created) << c.label;
    if (file) {
      EXPECT_TRUE(file->Write("new", 3)) << c.label;
    }
  }
  EXPECT_EQ(test::ReadBytes(in + L"setup.exe"), "planted");
  EXPECT_EQ(test::ReadBytes(in + L"sub\\deeper\\c.txt"), "new");
  EXPECT_FALSE(test::Exists(in + L"planted\\d.txt"));
  EXPECT_FALSE(test::Exists(in + L"f.txt"));
  EXPECT_FALSE(test::Exists(temp / L"g.txt"));

  // A failed entry's partial file goes again, found the same way.
  output.RemoveFile(in + L"sub\\deeper\\b.txt");
  output.RemoveFile(in + L"setup.exe\\e.txt");
  EXPECT_FALSE(test::Exists(in + L"sub\\deeper\\b.txt"));
  EXPECT_TRUE(test::Exists(in + L"sub\\deeper\\c.txt"));
}

}  // namespace
}  // namespace sfx
