/*
 * Runs one table of raw command lines through ProgramPathFromCommandLine and
 * ArgumentsAfterProgramPath, which must agree on where the program path ends.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(CommandLineTest, ProgramPathFromCommandLine) {
  const struct {
    const wchar_t* line;
    const wchar_t* path;
    // Keeps the blank or tab that ended an unquoted path; after a quoted one it starts right
    // behind the closing quote.
    const wchar_t* rest;  // ArgumentsAfterProgramPath
  } kCases[] = {
      {L"\"C:\\Program Files\\sfxbuild.exe\" extra", L"C:\\Program Files\\sfxbuild.exe", L" extra"},
      {L"\"C:\\x.exe\"/S", L"C:\\x.exe", L"/S"},
      {L"\"C:\\unterminated", L"C:\\unterminated", L""},
      {L"C:\\tools\\sfxbuild.exe arg", L"C:\\tools\\sfxbuild.exe", L" arg"},
      {L"C:\\tools\\sfxbuild.exe\targ", L"C:\\tools\\sfxbuild.exe", L"\targ"},
      {L"C:\\tools\\sfxbuild.exe", L"C:\\tools\\sfxbuild.exe", L""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ProgramPathFromCommandLine(c.line), c.path) << c.line;
    EXPECT_EQ(ArgumentsAfterProgramPath(c.line), c.rest) << c.line;
  }
}

}  // namespace
}  // namespace sfx
