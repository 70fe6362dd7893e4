// The stub's proof that the handle it reads the package through is the
// running image's own file: the identity comparison as a table through the
// seam, and the whole proof on this test program's own image and on a copy
// of it (a file put at the program's path after a rename).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/file_layer.h"
#include "stub/own_image_file.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

// The identity the probe reports for the image, set by each case.
FileIdentity g_image;
bool g_imageReadable = true;
bool FakeImageIdentity(HMODULE, FileIdentity* identity) {
  *identity = g_image;
  return g_imageReadable;
}

// The proof compares identities. What Windows shows and Wine cannot: a
// program renamed away while it runs keeps its image mapped from the renamed
// file, and the system's name of the image follows the rename, so the image
// is the renamed file while the path names the crafted one (Wine keeps the
// old name and so finds the crafted file itself). And in a case-sensitive
// folder (fsutil file setCaseSensitiveInfo) "Setup.exe" and "setup.exe" are
// two files whose names compare equal ignoring case. Both come down to two
// different identities, given here through the seam.
TEST(OwnImageFileTest, TheImagesIdentityMustBeTheFilesIdentity) {
  const std::wstring self = OwnModulePath();
  FileIdentity own;
  {
    File file = File::OpenRead(self, Sharing::kReadOnly);
    ASSERT_TRUE(file.Identity(&own));
  }
  FileIdentity otherFile = own;
  otherFile.file ^= 1;
  FileIdentity otherVolume = own;
  otherVolume.volume ^= 1;
  FileIdentity otherHighHalf = own;
  otherHighHalf.fileHigh ^= 1;
  const ImageFileProbe fake{&FakeImageIdentity};
  const struct {
    const char* what;
    FileIdentity image;
    bool readable;
    bool kept;
  } kCases[] = {
      {"the same file", own, true, true},
      {"renamed image: the path names another file", otherFile, true, false},
      {"case-only name of another file in a case-sensitive folder", otherFile, true, false},
      {"the same number on another volume", otherVolume, true, false},
      {"128-bit numbers differing in their upper half", otherHighHalf, true, false},
      {"image file unreadable", own, false, false},
  };
  for (const auto& c : kCases) {
    g_image = c.image;
    g_imageReadable = c.readable;
    EXPECT_EQ(OpenOwnImageFile(self, GetModuleHandleW(nullptr), fake).IsOpen(), c.kept) << c.what;
  }
}

TEST(OwnImageFileTest, OnlyTheRunningImagesOwnFileIsKept) {
  const std::wstring self = OwnModulePath();
  const HMODULE image = GetModuleHandleW(nullptr);
  {
    File own = OpenOwnImageFile(self, image, SystemImageFileProbe());
    ASSERT_TRUE(own.IsOpen());
    char magic[2] = {};
    EXPECT_TRUE(own.ReadAt(0, magic, 2));
    EXPECT_EQ(std::string(magic, 2), "MZ");
    // Held without write or delete sharing: the file can be neither changed
    // nor renamed away while the run reads it.
    HANDLE writer = CreateFileW(self.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    HANDLE deleter = CreateFileW(self.c_str(), DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(deleter, INVALID_HANDLE_VALUE);
    if (deleter != INVALID_HANDLE_VALUE) CloseHandle(deleter);
  }

  // Another file at the path the program was started from: what a process
  // of the same user leaves after renaming the program away.
  test::TempFolder dir;
  const std::wstring other = dir / L"sfxstub.exe";
  ASSERT_TRUE(CopyFileW(self.c_str(), other.c_str(), TRUE));
  EXPECT_FALSE(OpenOwnImageFile(other, image, SystemImageFileProbe()).IsOpen());

  EXPECT_FALSE(OpenOwnImageFile(dir / L"missing.exe", image, SystemImageFileProbe()).IsOpen());
}

}  // namespace
}  // namespace sfx
