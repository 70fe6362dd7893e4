#include "common/command_line.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(CommandLineTest, ProgramPathFromCommandLine) {
  const struct {
    const wchar_t* line;
    const wchar_t* path;
  } kCases[] = {
      {L"\"C:\\Program Files\\sfxbuild.exe\" extra", L"C:\\Program Files\\sfxbuild.exe"},
      {L"\"C:\\unterminated", L"C:\\unterminated"},
      {L"C:\\tools\\sfxbuild.exe arg", L"C:\\tools\\sfxbuild.exe"},
      {L"C:\\tools\\sfxbuild.exe\targ", L"C:\\tools\\sfxbuild.exe"},
      {L"C:\\tools\\sfxbuild.exe", L"C:\\tools\\sfxbuild.exe"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ProgramPathFromCommandLine(c.line), c.path) << c.line;
}

}  // namespace
}  // namespace sfx
