/*
 * Checks how the stub executable is picked: where an installed one lies relative to the program,
 * which of three sources wins, and how an architecture is read from a name or from an image. The
 * first two tests are tables of plain strings and touch no files. The last one writes small images
 * to a temporary folder and passes a single result variable through successive calls, so its order
 * matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pe_fixture.h"
#include "tests/support/test_support.h"
#include "tools/sfxpack/stub_choice.h"

namespace sfx::pack {
namespace {

// The installed layout is found from sfxpack's own path, on both kinds of
// path, and never above the root.
TEST(StubChoiceTest, InstalledStubPathFollowsTheProgramsFolder) {
  // The program's file name is dropped first, then the relative path is applied:
  // "/opt/x/lib/tools" with "../../share/./y" climbs to "/opt/x", ignores "." and gives
  // "/opt/x/share/y". The result takes the separator of the program's path, even where the
  // relative part uses '/'. An empty expected value means no path could be formed.
  static const struct {
    const wchar_t* program;
    const wchar_t* stubsFromProgram;
    StubArch arch;
    const wchar_t* expected;
  } kCases[] = {
      {L"/usr/bin/sfxpack", L"../share/corvanta-sfx", StubArch::kWin64,
       L"/usr/share/corvanta-sfx/win64/sfxstub.exe"},
      {L"/usr/bin/sfxpack", L"../share/corvanta-sfx", StubArch::kWin32,
       L"/usr/share/corvanta-sfx/win32/sfxstub.exe"},
      {L"C:\\Tools\\bin\\sfxpack.exe", L"../share/corvanta-sfx", StubArch::kWin64,
       L"C:\\Tools\\share\\corvanta-sfx\\win64\\sfxstub.exe"},
      {L"/opt/x/lib/tools/sfxpack", L"../../share/./y", StubArch::kWin64,
       L"/opt/x/share/y/win64/sfxstub.exe"},
      {L"/usr/bin/sfxpack", L"", StubArch::kWin64, L"/usr/bin/win64/sfxstub.exe"},
      // A prefix of "/" or a drive's root.
      {L"/bin/sfxpack", L"../share/s", StubArch::kWin64, L"/share/s/win64/sfxstub.exe"},
      {L"C:\\bin\\sfxpack.exe", L"../share/s", StubArch::kWin32, L"C:\\share\\s\\win32\\sfxstub.exe"},
      // No folder to start from, or more ".." than levels.
      {L"/sfxpack", L"../share/s", StubArch::kWin64, L""},
      {L"C:\\sfxpack.exe", L"../share/s", StubArch::kWin64, L""},
      {L"/usr/bin/sfxpack", L"../../../share/s", StubArch::kWin64, L""},
      {L"sfxpack", L"../share/s", StubArch::kWin64, L""},
      {L"", L"../share/s", StubArch::kWin64, L""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(InstalledStubPath(c.program, c.stubsFromProgram, c.arch), c.expected)
        << std::string(c.program, c.program + wcslen(c.program));
}

TEST(StubChoiceTest, NamedStubsComeBeforeTheInstalledOne) {
  static const struct {
    const wchar_t* option;
    const wchar_t* variable;
    StubArch arch;
    const wchar_t* path;
    const wchar_t* source;
    bool named;
  } kCases[] = {
      {L"", L"", StubArch::kWin64, L"/i/win64.exe", L"win64", false},
      {L"", L"", StubArch::kWin32, L"/i/win32.exe", L"win32", false},
      {L"", L"env.exe", StubArch::kWin32, L"env.exe", L"SFXPACK_STUB", true},
      {L"opt.exe", L"env.exe", StubArch::kWin64, L"opt.exe", L"--stub", true},
      {L"opt.exe", L"", StubArch::kWin64, L"opt.exe", L"--stub", true},
  };
  for (const auto& c : kCases) {
    // Mirrors the table's two installed paths, so rows without an option or variable show that the
    // source label follows the architecture.
    const std::wstring installed = c.arch == StubArch::kWin64 ? L"/i/win64.exe" : L"/i/win32.exe";
    const StubChoice choice = ChooseStub(c.option, c.variable, installed, c.arch);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.named, c.named);
  }
}

TEST(StubChoiceTest, ArchitectureNamesAndImages) {
  // Starts at the value the first parse must change, so a parse that succeeds without storing
  // anything fails the test.
  StubArch arch = StubArch::kWin64;
  EXPECT_TRUE(ParseStubArch(L"win32", &arch));
  EXPECT_EQ(arch, StubArch::kWin32);
  EXPECT_TRUE(ParseStubArch(L"win64", &arch));
  EXPECT_EQ(arch, StubArch::kWin64);
  for (const wchar_t* bad : {L"", L"Win64", L"x86_64", L"win"}) EXPECT_FALSE(ParseStubArch(bad, &arch));

  test::TempFolder folder;
  // Win32 comes first because `arch` was last parsed as win64; each pass then has to change it.
  for (bool pe32plus : {false, true}) {
    const std::vector<uint8_t> image = test::MakeImage({pe32plus, false}, {}).bytes;
    test::WriteBytes(folder / L"stub.exe", std::string(image.begin(), image.end()));
    // Stops on failure, since `arch` would otherwise be compared while holding an earlier result.
    ASSERT_TRUE(ReadStubArch(folder / L"stub.exe", &arch));
    EXPECT_EQ(arch, pe32plus ? StubArch::kWin64 : StubArch::kWin32);
  }
  // Has the "MZ" signature but only 19 bytes, too few for the 64-byte DOS header that locates the
  // PE header.
  test::WriteBytes(folder / L"text.exe", "MZ but nothing more");
  EXPECT_FALSE(ReadStubArch(folder / L"text.exe", &arch));
  EXPECT_FALSE(ReadStubArch(folder / L"missing.exe", &arch));
}

}  // namespace
}  // namespace sfx::pack
