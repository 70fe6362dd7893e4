// The stub's proof that the handle it reads the package through is the
// running image's own file: the name comparison as a table, and the whole
// proof on this test program's own image, on a copy of it (a file put at
// the program's path after a rename), and through a probe that reports
// another image name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/file_layer.h"
#include "stub/own_image_file.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

TEST(OwnImageFileTest, TheImageNameMustBeOneOfTheHandlesNames) {
  const std::vector<std::wstring> names = {
      L"\\Device\\HarddiskVolume3\\Users\\a\\Downloads\\setup.exe",
      L"\\\\?\\C:\\Users\\a\\Downloads\\setup.exe",
      L"\\Device\\HarddiskVolume3\\Users\\a\\DOWNLO~1\\setup.exe",  // as opened
      L"\\\\?\\C:\\Users\\a\\DOWNLO~1\\setup.exe",
  };
  const struct {
    const char* what;
    std::wstring mapped;
    bool same;
  } kCases[] = {
      {"Windows: system form", names[0], true},
      {"Windows: case differs", L"\\Device\\HarddiskVolume3\\USERS\\A\\downloads\\SETUP.EXE", true},
      {"Windows: started by its short name", names[2], true},
      {"Wine: drive-letter form", L"\\??\\C:\\Users\\a\\Downloads\\setup.exe", true},
      {"renamed image", L"\\Device\\HarddiskVolume3\\Users\\a\\Downloads\\old.exe", false},
      {"renamed image, Wine's form", L"\\??\\C:\\Users\\a\\Downloads\\old.exe", false},
      {"another volume", L"\\Device\\HarddiskVolume4\\Users\\a\\Downloads\\setup.exe", false},
      {"a longer name", names[0] + L".bak", false},
      {"no image name", L"", false},
      {"the prefix alone", L"\\??\\", false},
      {"another prefix", L"\\\\.\\C:\\Users\\a\\Downloads\\setup.exe", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(SameImageName(c.mapped, names), c.same) << c.what;
  EXPECT_FALSE(SameImageName(names[0], {})) << "a handle without names";
}

std::wstring OtherImageName(HMODULE) { return L"\\??\\C:\\elsewhere\\renamed.exe"; }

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

  // The system reports the image under another name.
  const ImageFileProbe renamed{&OtherImageName, SystemImageFileProbe().namesOf};
  EXPECT_FALSE(OpenOwnImageFile(self, image, renamed).IsOpen());
  EXPECT_FALSE(OpenOwnImageFile(dir / L"missing.exe", image, SystemImageFileProbe()).IsOpen());
}

}  // namespace
}  // namespace sfx
