// What the command line adds to the hand-off (the setup program's arguments,
// unpacking only) and the exit code a run ends with.
#include "stub/run_outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "common/folder_tools.h"
#include "stub/resource.h"
#include "tests/stub/handoff_fakes.h"

namespace sfx::test {
namespace {

TEST_F(HandOffTest, PassesTheArgumentsAndTakesTheSetupProgramsExitCode) {
  // Blanks, doubled quotes, %PATH% and & are all characters that a re-quoting step or a command
  // shell would change, so an exact match shows that the text went through neither.
  const std::wstring arguments = L"/quiet \"C:\\Program Files\\Acme\" \"say \"\"hi\"\"\" %PATH% &x";
  // Zero and non-zero codes alike must come back unchanged, and none of them may keep the clean-up
  // from removing the folder.
  for (DWORD setupCode : {0ul, 3010ul, 1641ul, 1603ul, 7ul}) {
    // The framework runs SetUp once per test, not once per pass; without this call the launch
    // count would add up and the check for exactly one start would fail on the second code.
    SetUp();
    HandOffJob job = Extract({L"setup.exe", L"data\\more.bin"}, true);
    job.setupArguments = arguments;
    g_exitCode = setupCode;

    const HandOffResult result = HandOffToInstaller(job, window_, Environment());

    EXPECT_EQ(result, HandOffResult::kFilesRemoved);
    EXPECT_EQ(g_launch.calls, 1);
    EXPECT_EQ(g_launch.arguments, arguments) << "as given, after the program's path";
    // The folder is held from creation to removal: no command is left while
    // the setup program runs (only for what stays afterwards), so nothing of
    // the command line can reach one.
    EXPECT_EQ(g_launch.valueText, L"");
    EXPECT_EQ(ExitCodeOfHandOff(result, job), setupCode);
    EXPECT_FALSE(test::Exists(job.cleanupRoot));
  }
}

TEST_F(HandOffTest, ArgumentsThatMakeTheLineTooLongStartNothing) {
  HandOffJob job = Extract({L"setup.exe"}, true);
  // The path in quotes, a blank and these exceed 259 characters.
  job.setupArguments = std::wstring(259 - job.targetFolder.size() - 12, L'a');

  const HandOffResult result = HandOffToInstaller(job, window_, Environment());

  EXPECT_EQ(g_launch.calls, 0);
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].id, static_cast<UINT>(IDS_SETUP_NOT_STARTED));
  EXPECT_EQ(ExitCodeOfHandOff(result, job), kExitCommandLineTooLong);
  EXPECT_FALSE(test::Exists(job.cleanupRoot));
  EXPECT_EQ(UnpackedValue(), L"<none>");
}

TEST_F(HandOffTest, UnpackingOnlyStartsAndRemovesNothing) {
  HandOffJob job = Extract({L"setup.exe", L"data\\more.bin"}, true);
  job.extractOnly = true;

  const HandOffResult result = HandOffToInstaller(job, window_, Environment());

  EXPECT_EQ(result, HandOffResult::kFilesKept);
  EXPECT_EQ(g_launch.calls, 0);
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_FALSE(job.heldFolder.valid()) << "let go: the caller may use the files";
  EXPECT_TRUE(test::Exists(job.targetFolder + L"\\data\\more.bin"));
  EXPECT_EQ(UnpackedValue(), L"<none>");
  EXPECT_EQ(ExitCodeOfHandOff(result, job), kExitExtracted);
  // The hand-off kept the files, so the test has to remove them itself.
  RemoveCleanupRoot(job.cleanupRoot);
}

TEST(RunOutcomeTest, TheStubsOwnCodes) {
  const struct {
    const wchar_t* label;
    HandOffResult result;
    // Tells apart the two kExtractionFailed rows: a named entry gives 1603, an empty name 1620.
    const wchar_t* firstFailed;
    bool tried;
    // With `tried` set, 0 means the program did start, and its own code counts.
    DWORD startError;
    DWORD code;
  } kCases[] = {
      {L"cancelled", HandOffResult::kCancelled, L"", false, 0, 1602},
      {L"a file not written", HandOffResult::kExtractionFailed, L"a.bin", false, 0, 1603},
      {L"archive unreadable", HandOffResult::kExtractionFailed, L"", false, 0, 1620},
      {L"setup missing", HandOffResult::kFilesRemoved, L"", true, ERROR_FILE_NOT_FOUND, 1619},
      {L"elevation refused", HandOffResult::kFilesKept, L"", true, 740, 1619},
      {L"line too long", HandOffResult::kFilesRemoved, L"", true, ERROR_FILENAME_EXCED_RANGE, 206},
      {L"setup ran, removal gave up", HandOffResult::kRemovalGaveUp, L"", true, 0, 42},
  };
  for (const auto& c : kCases) {
    HandOffJob job;
    job.firstFailedEntry = c.firstFailed;
    job.setupTried = c.tried;
    job.setupStartError = c.startError;
    // Set in every row, so a row that expects another code also proves that a leftover setup code
    // is not reported; only the last row, where the setup ran, may return 42.
    job.setupExitCode = 42;
    EXPECT_EQ(ExitCodeOfHandOff(c.result, job), c.code) << c.label;
  }
}

}  // namespace
}  // namespace sfx::test
