// Packages made from the built sfxstub.exe, run as child processes, with the
// recorder as their setup program: what the hand-off leaves in the file
// system and in the RunOnce key of HKEY_LOCAL_MACHINE. Other tests may run a
// stub at the same time, so only a value naming this test's folder counts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/run_name.h"
#include "common/unique_handle.h"
#include "stub/installer_handoff.h"
#include "stub/resource.h"
#include "tests/stub/extraction_test_support.h"
#include "tests/support/run_once_values.h"

namespace sfx {
namespace {

using test::RawEntry;
using test::RegistryTestRoot;
using test::TempFolder;

constexpr DWORD kTimeoutMs = 30000;

RawEntry Entry(const std::wstring& name, std::string data = "data") {
  return {test::U16(name), std::move(data)};
}

std::wstring UnpackedValue() {
  const std::wstring text = test::RunOnceCommandOf(HKEY_LOCAL_MACHINE, kUnpackedValuePrefix);
  return text == L"<absent>" ? std::wstring() : text;
}

class ExtractionEndToEndTest : public testing::Test {
 protected:
  // The stub proposes TMP\<application name>; TMP is this test's folder.
  ExtractionEndToEndTest()
      : tmp_(L"TMP", temp_.path().c_str()),
        recordFile_(L"SFX_RECORD_FILE", record_.c_str()),
        appName_(L"Widget" + std::to_wstring(GetCurrentProcessId()) + L"1.00") {}
  ~ExtractionEndToEndTest() override {
    if (UnpackedValue() == command_) test::RemoveRunOnceValuesOf(HKEY_LOCAL_MACHINE, kUnpackedValuePrefix);
  }
  std::wstring Start(const std::vector<RawEntry>& entries) {
    const std::wstring package = temp_ / L"package.exe";
    test::WriteStubPackage(package, entries);
    EXPECT_TRUE(stub_.Start(package));
    return package;
  }
  // Waits for the stub's end, noting whether the RunOnce value named the
  // target folder meanwhile.
  bool WaitWatchingTheValue(const std::wstring& target, std::function<void()> poll = nullptr) {
    command_ = RemoveFolderCommand(target);
    for (DWORD start = GetTickCount(); !stub_.WaitForExit(20);) {
      valueSeen_ |= UnpackedValue() == command_;
      if (poll) poll();
      if (GetTickCount() - start > kTimeoutMs) return false;
    }
    return true;
  }

  TempFolder temp_;
  std::wstring record_ = temp_ / L"setup.record.txt";
  test::EnvironmentOverride tmp_;
  test::EnvironmentOverride recordFile_;
  std::wstring appName_;
  test::ChildProcess stub_;
  std::wstring command_;
  bool valueSeen_ = false;
};

TEST_F(ExtractionEndToEndTest, AutomaticStartRunsTheSetupProgramAndRemovesEverything) {
  Start({Entry(L"setup.exe", test::ReadBytes(test::RecorderPath())), Entry(L"data\\more.bin"),
         Entry(appName_ + L".AppNameFile", "")});
  const std::wstring target = temp_ / appName_;
  ASSERT_TRUE(WaitWatchingTheValue(target)) << "the stub did not end";

  test::Record seen = test::ReadRecord(record_);
  EXPECT_EQ(seen[L"currentdir"], target);
  EXPECT_EQ(seen[L"commandline"], L"\"" + target + L"\\setup.exe\" ");
  EXPECT_FALSE(valueSeen_) << "a command is left only for what the removal could not remove";
  EXPECT_NE(UnpackedValue(), command_);
  EXPECT_FALSE(test::Exists(target));
}

TEST_F(ExtractionEndToEndTest, KeptFilesWriteNoCommandAndAReadMeFirstStartsEntryOne) {
  Start({Entry(L"ShowReadMe.txt", "Read me"),
         Entry(L"install.exe", test::ReadBytes(test::RecorderPath())), Entry(L"data\\more.bin"),
         Entry(appName_ + L".AppNameFile", "")});
  HWND dialog = nullptr;
  for (DWORD start = GetTickCount(); !dialog && GetTickCount() - start < kTimeoutMs; Sleep(20))
    dialog = test::FindDialogWithItem(stub_.id(), IDC_DELETE_AFTER);
  ASSERT_NE(dialog, nullptr) << "no unpack dialog";
  SendMessageW(GetDlgItem(dialog, IDC_DELETE_AFTER), BM_SETCHECK, BST_UNCHECKED, 0);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  const std::wstring target = temp_ / appName_;
  ASSERT_TRUE(WaitWatchingTheValue(target)) << "the stub did not end";

  test::Record seen = test::ReadRecord(record_);
  EXPECT_EQ(seen[L"arg0"], target + L"\\install.exe");
  EXPECT_FALSE(valueSeen_);
  EXPECT_EQ(test::ReadBytes(target + L"\\data\\more.bin"), "data");
}

// About ten seconds: the real clock runs out.
TEST_F(ExtractionEndToEndTest, AFileHeldOpenLeavesTheCommandForTheNextLogOn) {
  test::EnvironmentOverride slowSetup(L"SFX_RECORD_WAIT_MS", L"1500");
  Start({Entry(L"setup.exe", test::ReadBytes(test::RecorderPath())), Entry(L"data\\more.bin"),
         Entry(appName_ + L".AppNameFile", "")});
  const std::wstring target = temp_ / appName_;
  // What a process left behind by the setup program would do.
  UniqueFileHandle held;
  const DWORD start = GetTickCount();
  ASSERT_TRUE(WaitWatchingTheValue(target, [&] {
    if (!held)
      held.reset(CreateFileW((target + L"\\data\\more.bin").c_str(), GENERIC_READ,
                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  })) << "the stub did not end";
  const DWORD elapsed = GetTickCount() - start;

  ASSERT_TRUE(held.valid());
  EXPECT_GE(elapsed, 10000u + 1500u);
  EXPECT_LT(elapsed, 20000u);
  EXPECT_EQ(UnpackedValue(), command_);
  EXPECT_TRUE(test::Exists(target + L"\\data\\more.bin"));
}

// The temporary folder may be shared: whoever made TMP\<name> first could
// rename or replace anything made inside it. Neither it nor a folder in it
// is unpacked into or removed; the package takes a new name beside it.
TEST_F(ExtractionEndToEndTest, AFolderAtTheProposedPlaceIsLeftAloneAndThePackageUnpacksBesideIt) {
  const std::wstring display = appName_.substr(0, appName_.size() - 4);
  const std::wstring taken = temp_ / appName_;
  test::WriteBytes(taken + L"\\notes.txt", "someone else's");
  test::WriteBytes(taken + L"\\" + display + L"\\plan.txt", "someone else's too");
  Start({Entry(L"setup.exe", test::ReadBytes(test::RecorderPath())), Entry(L"notes.txt", "package"),
         Entry(appName_ + L".AppNameFile", "")});
  const std::wstring target = taken + L" (2)";
  ASSERT_TRUE(WaitWatchingTheValue(target)) << "the stub did not end";

  EXPECT_EQ(test::ReadRecord(record_)[L"currentdir"], target);
  EXPECT_FALSE(valueSeen_) << "no command while the folder is held";
  EXPECT_FALSE(test::Exists(target));
  EXPECT_EQ(test::ReadBytes(taken + L"\\notes.txt"), "someone else's");
  EXPECT_EQ(test::ReadBytes(taken + L"\\" + display + L"\\plan.txt"), "someone else's too");
  EXPECT_FALSE(test::Exists(taken + L"\\" + display + L" (2)"));
}

// Another process puts its own setup.exe into the new unpack folder before
// the extraction reaches that entry (the last one written). Entries are
// decoded on every processor, so one large entry more than there are
// processors keeps every worker busy before setup.exe can be taken. The
// extraction never writes through the planted file: that entry fails,
// message 22 names it, nothing is started.
TEST_F(ExtractionEndToEndTest, AFilePlantedWhereTheSetupProgramGoesIsNeverWrittenOrStarted) {
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  std::vector<RawEntry> entries = {Entry(L"setup.exe", test::ReadBytes(test::RecorderPath()))};
  for (DWORD k = 0; k <= system.dwNumberOfProcessors; ++k)
    entries.push_back(Entry(L"data\\big" + std::to_wstring(k) + L".bin",
                            test::MakeData(24 << 20, 7 + k, false)));
  entries.push_back(Entry(appName_ + L".AppNameFile", ""));
  Start(entries);
  const std::wstring target = temp_ / appName_;
  // Once the progress window shows, the unpack folder is made (the folder
  // check before it makes and removes the folder too).
  UniqueFileHandle planted;
  for (DWORD start = GetTickCount(); !planted && GetTickCount() - start < kTimeoutMs; Sleep(1)) {
    if (!test::FindDialogWithItem(stub_.id(), 1015)) continue;
    planted.reset(CreateFileW((target + L"\\setup.exe").c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, 0, nullptr));
  }
  ASSERT_TRUE(planted.valid()) << "the unpack folder did not appear";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(planted.get(), "planted", 7, &written, nullptr));

  // The message comes once the folder's removal has given up on the file
  // held here (10 s).
  HWND box = nullptr;
  for (DWORD start = GetTickCount(); !box && GetTickCount() - start < 2 * kTimeoutMs; Sleep(20))
    box = test::FindDialogWithItem(stub_.id(), 0xFFFF);
  ASSERT_NE(box, nullptr) << "no message";
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);
  EXPECT_NE(std::wstring(text).find(L"setup.exe"), std::wstring::npos) << text;
  char content[16] = {};
  DWORD got = 0;
  SetFilePointer(planted.get(), 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(planted.get(), content, sizeof(content), &got, nullptr));
  EXPECT_EQ(std::string(content, got), "planted") << "written through";
  planted.reset();
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitWatchingTheValue(target)) << "the stub did not end";

  EXPECT_FALSE(test::Exists(record_)) << "the setup program was started";
  EXPECT_FALSE(valueSeen_);
  // The folder itself may stay: the planted file was held open here while
  // the removal ran, and Wine deletes a file only when its last handle closes.
}

// An application name that is not one plain folder name: it would climb out
// of TMP, or be expanded by cmd.exe in the RunOnce command at the next log-on
// in whoever logs on then. The package unpacks to TMP\<product name> instead,
// and the command holds no '%'.
TEST_F(ExtractionEndToEndTest, AnApplicationNameThatIsNoFolderNameGivesWayToTheProductName) {
  for (const wchar_t* appName : {L"..\\..\\%USERNAME%", L"%USERNAME%1.00"}) {
    SCOPED_TRACE(appName);
    DeleteFileW(record_.c_str());
    valueSeen_ = false;
    Start({Entry(L"setup.exe", test::ReadBytes(test::RecorderPath())), Entry(L"data\\more.bin"),
           Entry(std::wstring(appName) + L".AppNameFile", "")});
    const std::wstring target = temp_ / L"Corvanta 12";
    ASSERT_TRUE(WaitWatchingTheValue(target)) << "the stub did not end";

    EXPECT_EQ(test::ReadRecord(record_)[L"currentdir"], target);
    EXPECT_FALSE(valueSeen_) << "no command while the folder is held";
    EXPECT_EQ(command_.find(L'%'), std::wstring::npos) << command_;
    EXPECT_FALSE(test::Exists(target));
  }
}

// Two packages at once: while both setup programs run, neither leaves a
// command (each holds its folder), and each run removes only its own.
TEST_F(ExtractionEndToEndTest, TwoPackagesAtOnceKeepEachOthersCommand) {
  test::EnvironmentOverride slowSetup(L"SFX_RECORD_WAIT_MS", L"3000");
  const std::wstring names[] = {appName_, L"Other" + appName_};
  test::ChildProcess stubs[2];
  for (int i = 0; i < 2; ++i) {
    const std::wstring package = temp_ / (L"package" + std::to_wstring(i) + L".exe");
    test::WriteStubPackage(package, {Entry(L"setup.exe", test::ReadBytes(test::RecorderPath())),
                                     Entry(names[i] + L".AppNameFile", "")});
    ASSERT_TRUE(stubs[i].Start(package));
  }
  const auto bothRunning = [&] {
    return test::Exists(temp_ / names[0] + L"\\setup.exe") && test::Exists(temp_ / names[1] + L"\\setup.exe");
  };
  for (DWORD start = GetTickCount(); !bothRunning() && GetTickCount() - start < kTimeoutMs; Sleep(20)) {
  }
  EXPECT_TRUE(bothRunning());
  EXPECT_TRUE(test::RunOnceValuesOf(HKEY_LOCAL_MACHINE, kUnpackedValuePrefix).empty());
  for (test::ChildProcess& stub : stubs) ASSERT_TRUE(stub.WaitForExit(kTimeoutMs));
  EXPECT_TRUE(test::RunOnceValuesOf(HKEY_LOCAL_MACHINE, kUnpackedValuePrefix).empty());
  for (const std::wstring& name : names) EXPECT_FALSE(test::Exists(temp_ / name)) << name;
}

TEST_F(ExtractionEndToEndTest, NamesTheSetupProgramLeavesThatWin32CannotReachAreRemoved) {
  // A file name ending in a dot or a blank, and one named like a device.
  test::EnvironmentOverride leave(L"SFX_RECORD_LEAVE", L"odd.;blank ;con.txt");
  Start({Entry(L"setup.exe", test::ReadBytes(test::RecorderPath())), Entry(L"data\\more.bin"),
         Entry(appName_ + L".AppNameFile", "")});
  const std::wstring target = temp_ / appName_;
  ASSERT_TRUE(WaitWatchingTheValue(target)) << "the stub did not end";

  ASSERT_TRUE(test::Exists(record_)) << "the setup program did not run";
  EXPECT_FALSE(test::Exists(target));
  EXPECT_NE(UnpackedValue(), command_);
}

TEST_F(ExtractionEndToEndTest, ADamagedStreamStartsNothingAndLeavesNothing) {
  // Without a splash the package check takes no byte sum, so the damage shows
  // only when the entry is inflated.
  Start({Entry(L"setup.exe", test::ReadBytes(test::RecorderPath())),
         {u"data\\broken.bin", "\x78\x9c not a deflate stream", true},
         Entry(appName_ + L".AppNameFile", "")});
  const std::wstring target = temp_ / appName_;
  HWND box = nullptr;
  for (DWORD start = GetTickCount(); !box && GetTickCount() - start < kTimeoutMs; Sleep(20))
    box = test::FindDialogWithItem(stub_.id(), 0xFFFF);
  ASSERT_NE(box, nullptr) << "no message";
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);
  // The package is called damaged; no entry is named as a file that cannot
  // be written (as it once was).
  EXPECT_NE(std::wstring(text).find(L"incomplete or damaged"), std::wstring::npos) << text;
  EXPECT_EQ(std::wstring(text).find(L"broken.bin"), std::wstring::npos) << text;
  EXPECT_FALSE(test::Exists(target)) << "removed before the message";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitWatchingTheValue(target)) << "the stub did not end";

  EXPECT_FALSE(test::Exists(record_)) << "the setup program was started";
  EXPECT_FALSE(valueSeen_);
  EXPECT_FALSE(test::Exists(target));
}

}  // namespace
}  // namespace sfx
