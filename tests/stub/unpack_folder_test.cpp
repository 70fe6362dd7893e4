// The unpack folder as the stub creates and holds it, and the extraction
// output that creates every file inside relative to it.
#include "stub/unpack_folder.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <string>

#include "common/file_layer.h"
#include "common/secure_folder.h"
#include "stub/held_folder_output.h"
#include "tests/support/acl_text.h"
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
