// What another user does to a folder the administrator typed into the unpack
// dialog, played from Wine's host side as that user would plant a junction:
// a link typed as the folder, a real folder swapped for a link once the
// protected unpack folder appears (A), and while the setup program runs (B).
// The stub works by the folder's handle from its creation to its removal, so
// neither the program started nor the folder removed follows the link.
// What Wine cannot show: Windows refuses to rename a real folder above a
// held one at all, and deletes through the file object; Wine lets the host
// rename it and deletes a file by the name it was opened under, so the
// moved-away unpack folder stays there after these runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/text.h"
#include "stub/resource.h"
#include "tests/stub/extraction_test_support.h"
#include "tests/support/host_links.h"

namespace sfx {
namespace {

using test::RawEntry;
using test::TempFolder;

constexpr DWORD kTimeoutMs = 30000;

RawEntry Entry(const std::wstring& name, std::string data = "data") {
  return {test::U16(name), std::move(data)};
}

class RetargetedLinkTest : public testing::Test {
 protected:
  RetargetedLinkTest()
      : tmp_(L"TMP", temp_.path().c_str()),
        recordFile_(L"SFX_RECORD_FILE", record_.c_str()),
        appName_(L"Widget" + std::to_wstring(GetCurrentProcessId()) + L"2.00"),
        displayName_(appName_.substr(0, appName_.size() - 4)) {}

  void SetUp() override {
    host_ = test::UnixPath(temp_.path());
    if (host_.empty()) GTEST_SKIP() << "needs Wine's host side";
  }

  // Starts a package whose first entry is its read-me (so the unpack dialog
  // shows), types `folder` into it and presses Extract.
  void StartTyped(const std::wstring& folder, std::vector<RawEntry> more = {}) {
    std::vector<RawEntry> entries = {Entry(L"ShowReadMe.txt", "Read me"),
                                     Entry(L"install.exe", test::ReadBytes(test::RecorderPath()))};
    for (RawEntry& entry : more) entries.push_back(std::move(entry));
    entries.push_back(Entry(appName_ + L".AppNameFile", ""));
    const std::wstring package = temp_ / L"package.exe";
    test::WriteStubPackage(package, entries);
    ASSERT_TRUE(stub_.Start(package));
    HWND dialog = nullptr;
    for (DWORD start = GetTickCount(); !dialog && GetTickCount() - start < kTimeoutMs; Sleep(20))
      dialog = test::FindDialogWithItem(stub_.id(), IDC_DELETE_AFTER);
    ASSERT_NE(dialog, nullptr) << "no unpack dialog";
    SendMessageW(GetDlgItem(dialog, IDC_FOLDER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }

  // The text of the next message box of the stub, which is then confirmed.
  std::wstring ConfirmMessage() {
    HWND box = nullptr;
    for (DWORD start = GetTickCount(); !box && GetTickCount() - start < kTimeoutMs; Sleep(20))
      box = test::FindDialogWithItem(stub_.id(), 0xFFFF);
    if (box == nullptr) return L"<no message>";
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return text;
  }

  // Another user's folder named like the unpack folder, with a setup program
  // of theirs, 50 files and a subfolder.
  void MakeOthersFolder(const std::wstring& folder) {
    test::WriteBytes(folder + L"\\install.exe", test::ReadBytes(test::RecorderPath()));
    for (int k = 0; k < 50; ++k) test::WriteBytes(folder + L"\\f" + std::to_wstring(k) + L".txt", "theirs");
    test::WriteBytes(folder + L"\\sub\\inner.txt", "theirs");
  }
  int CountOthersFiles(const std::wstring& folder) {
    int count = test::Exists(folder + L"\\install.exe") + test::Exists(folder + L"\\sub\\inner.txt");
    for (int k = 0; k < 50; ++k) count += test::Exists(folder + L"\\f" + std::to_wstring(k) + L".txt");
    return count;
  }

  TempFolder temp_;
  std::wstring record_ = temp_ / L"setup.record.txt";
  test::EnvironmentOverride tmp_;
  test::EnvironmentOverride recordFile_;
  std::wstring appName_;
  std::wstring displayName_;
  std::string host_;
  test::ChildProcess stub_;
};

// A typed folder that is another user's link is refused with message 15:
// nothing is made behind it and nothing started.
TEST_F(RetargetedLinkTest, ATypedLinkIsRefused) {
  const std::wstring others = temp_ / L"others";
  MakeOthersFolder(others + L"\\" + displayName_);
  ASSERT_TRUE(test::PlantUnixLink(temp_ / L"Temp", others));
  StartTyped(temp_ / L"Temp");
  EXPECT_NE(ConfirmMessage().find(L"temporary location"), std::wstring::npos);
  // The dialog stays for another folder; the user gives up.
  HWND dialog = test::FindDialogWithItem(stub_.id(), IDC_DELETE_AFTER);
  if (dialog != nullptr) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(stub_.WaitForExit(kTimeoutMs));
  EXPECT_FALSE(test::Exists(record_)) << "a setup program was started";
  EXPECT_FALSE(test::Exists(others + L"\\" + displayName_ + L" (2)"));
  EXPECT_EQ(CountOthersFiles(others + L"\\" + displayName_), 52);
  test::RemoveUnixLink(temp_ / L"Temp");
}

// A: the typed folder is real, and is swapped for a link to the other user's
// folder the moment the protected unpack folder appears in it. The path the
// start would take now leads to their setup program: it is not started
// (message 21).
// On Windows the held folder keeps every real folder above it from being
// renamed; a junction above it could still be retargeted, which the level
// by level open keeps out of the chain.
TEST_F(RetargetedLinkTest, AFolderSwappedForALinkAfterTheUnpackFolderAppearsStartsNothingOfTheirs) {
  const std::wstring picked = temp_ / L"Temp";
  const std::wstring others = temp_ / L"others";
  MakeOthersFolder(others + L"\\" + displayName_);
  ASSERT_TRUE(MakeFolder(picked));
  test::WriteBytes(temp_ / L"swap.py",
                   "import os, sys, time\n"
                   "root, name = sys.argv[1], sys.argv[2]\n"
                   "open(root + '/ready', 'w').close()\n"
                   "while not os.path.isdir(root + '/Temp/' + name):\n"
                   "    time.sleep(0.001)\n"
                   "os.rename(root + '/Temp', root + '/Temp.moved')\n"
                   "os.symlink(root + '/others', root + '/Temp')\n"
                   "open(root + '/swapped', 'w').close()\n");
  ASSERT_TRUE(test::StartHostCommand("/usr/bin/python3 " + host_ + "/swap.py " + host_ + " " +
                                     WideToUtf8(displayName_)));
  for (int wait = 0; wait < 600 && !test::Exists(temp_ / L"ready"); ++wait) Sleep(50);
  ASSERT_TRUE(test::Exists(temp_ / L"ready"));
  // Entries large enough that the extraction outlasts the swap.
  std::vector<RawEntry> big;
  for (int k = 0; k < 4; ++k)
    big.push_back(Entry(L"data\\big" + std::to_wstring(k) + L".bin", test::MakeData(24 << 20, 3 + k, false)));
  StartTyped(picked, std::move(big));

  const std::wstring message = ConfirmMessage();
  ASSERT_TRUE(stub_.WaitForExit(2 * kTimeoutMs));
  ASSERT_TRUE(test::Exists(temp_ / L"swapped")) << "the swap came too late";
  EXPECT_NE(message.find(L"install.exe"), std::wstring::npos) << message;
  EXPECT_FALSE(test::Exists(record_)) << "their setup program was started";
  EXPECT_EQ(CountOthersFiles(others + L"\\" + displayName_), 52);
  test::RemoveUnixLink(picked);
}

// B: the swap comes while the setup program runs. The clean-up removes the
// folder it holds, not the other user's folder the path now leads to.
TEST_F(RetargetedLinkTest, AFolderSwappedForALinkWhileTheSetupRunsIsNotWhatTheCleanUpRemoves) {
  test::EnvironmentOverride slowSetup(L"SFX_RECORD_WAIT_MS", L"4000");
  const std::wstring picked = temp_ / L"Temp";
  const std::wstring others = temp_ / L"others";
  MakeOthersFolder(others + L"\\" + displayName_);
  ASSERT_TRUE(MakeFolder(picked));
  StartTyped(picked, {Entry(L"data\\more.bin")});
  const std::wstring target = picked + L"\\" + displayName_;
  bool present = false;
  for (DWORD start = GetTickCount(); !present && GetTickCount() - start < kTimeoutMs; Sleep(20))
    present = test::Exists(target + L"\\data\\more.bin") && test::Exists(target + L"\\install.exe");
  ASSERT_TRUE(present) << "nothing unpacked";
  Sleep(1000);  // the setup program has started and waits
  ASSERT_TRUE(test::RunHostCommand("/bin/mv " + host_ + "/Temp " + host_ + "/Temp.moved"));
  ASSERT_TRUE(test::PlantUnixLink(picked, others));
  ASSERT_TRUE(stub_.WaitForExit(kTimeoutMs));
  EXPECT_TRUE(test::Exists(record_)) << "the setup program did not run";
  EXPECT_EQ(CountOthersFiles(others + L"\\" + displayName_), 52) << "their folder was deleted";
  test::RemoveUnixLink(picked);
}

}  // namespace
}  // namespace sfx
