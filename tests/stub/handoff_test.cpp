// The hand-off after extraction and Show Read Me, with the start of programs,
// the clock and the registry roots replaced where the real ones would be slow
// or global; one Show Read Me test goes through the real registry and start.
#include "stub/installer_handoff.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/folder_tools.h"
#include "common/secure_folder.h"
#include "common/unique_handle.h"
#include "framework/strings.h"
#include "stub/extraction_worker.h"
#include "stub/read_me.h"
#include "stub/resource.h"
#include "tests/stub/extraction_test_support.h"
#include "tests/support/acl_text.h"

namespace sfx {
namespace {

using test::RawEntry;
using test::RegistryTestRoot;
using test::TempFolder;

const std::wstring kUnpackedValue =
    std::wstring(kRunOnceKeyPath) + L"\\DeleteUnpacked";
// CreateProcessW's answer to an unelevated start of a program that requires
// elevation.
constexpr DWORD kElevationRequired = 740;
const std::wstring kReadMeValue = std::wstring(kRunOnceKeyPath) + L"\\DeleteReadMe";

// What the fake start saw. One test at a time uses it.
struct LaunchLog {
  int calls = 0;
  std::wstring program;
  std::wstring arguments;
  std::wstring currentFolder;
  bool wait = false;
  int hiddenBefore = 0;        // ShowDoneAndHide calls before the start
  bool valueDuringLaunch = false;
  std::wstring valueText;
};
LaunchLog g_launch;
DWORD g_launchError = 0;  // nonzero: the fake start fails with this error
HKEY g_runOnceRoot = nullptr;
int g_hideCalls = 0;
std::function<void()> g_duringLaunch;

BOOL FakeLaunch(const wchar_t* program, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                bool wait) {
  ++g_launch.calls;
  g_launch.program = program;
  g_launch.arguments = arguments;
  g_launch.currentFolder = test::CurrentFolder();
  g_launch.wait = wait;
  g_launch.hiddenBefore = g_hideCalls;
  EXPECT_EQ(startup.wShowWindow, SW_SHOW);
  EXPECT_EQ(startup.dwFlags, 0u);
  g_launch.valueDuringLaunch =
      RegistryTestRoot::ReadString(g_runOnceRoot, kUnpackedValue, &g_launch.valueText);
  if (g_duringLaunch) g_duringLaunch();
  if (g_launchError == 0) return TRUE;
  SetLastError(g_launchError);
  return FALSE;
}

// A clock that moves only when the removal loop pauses; it starts just before
// the tick count wraps.
DWORD g_now = 0;
std::vector<DWORD> g_pauses;
std::function<void()> g_onPause;
DWORD FakeTicks() { return g_now; }
void FakePause(DWORD milliseconds) {
  g_pauses.push_back(milliseconds);
  g_now += milliseconds;
  if (g_onPause) g_onPause();
}

// The messages the hand-off showed, with the start count at that moment.
struct MessageSeen {
  UINT id;
  std::vector<std::wstring> args;
  int launchesBefore;
  bool cleanupRootThere;
};

class FakeWindow : public HandOffWindow {
 public:
  void ShowDoneAndHide() override { ++g_hideCalls; }
  void Hide() override { ++g_hideCalls; }
  void ShowError(UINT id, const std::vector<std::wstring>& args) override {
    messages.push_back({id, args, g_launch.calls, test::Exists(cleanupRoot)});
  }
  std::wstring cleanupRoot;
  std::vector<MessageSeen> messages;
};

class HandOffTest : public testing::Test {
 protected:
  void SetUp() override {
    g_launch = LaunchLog();
    g_launchError = 0;
    window_ = FakeWindow();
    g_runOnceRoot = runOnce_.get();
    g_hideCalls = 0;
    g_duringLaunch = nullptr;
    g_now = 0xFFFFF000u;
    g_pauses.clear();
    g_onPause = nullptr;
  }
  void TearDown() override {
    g_duringLaunch = nullptr;
    g_onPause = nullptr;
  }

  HandOffEnvironment Environment() const {
    return {FakeLaunch, {FakeTicks, FakePause}, runOnce_.get()};
  }
  // A package of `names` extracted into a new folder two levels below the
  // temporary folder, as the extraction run would leave it.
  HandOffJob Extract(const std::vector<std::wstring>& names, bool deleteAfterInstall) {
    std::vector<RawEntry> entries;
    for (const std::wstring& name : names) entries.push_back({test::U16(name), "data of " + std::string(name.begin(), name.end())});
    archive_.reset();  // it holds the previous package open against writers
    archive_ = std::make_unique<PackageArchive>(test::WritePackage(temp_.path(), L"package.exe", entries));
    HandOffJob job;
    job.archive = archive_.get();
    job.targetFolder = temp_ / L"unpack\\Product";
    job.cleanupRoot = FindCleanupRoot(job.targetFolder);
    job.deleteAfterInstall = deleteAfterInstall;
    window_.cleanupRoot = job.cleanupRoot;
    EXPECT_EQ(archive_->ExtractAll(job.targetFolder, nullptr, nullptr), kResultSuccess);
    return job;
  }
  std::wstring UnpackedValue() const {
    std::wstring text;
    return RegistryTestRoot::ReadString(runOnce_.get(), kUnpackedValue, &text) ? text : L"<none>";
  }

  TempFolder temp_;
  RegistryTestRoot runOnce_;
  std::unique_ptr<PackageArchive> archive_;
  FakeWindow window_;
};

TEST_F(HandOffTest, StartsTheSetupProgramAndRemovesWhatWasUnpacked) {
  struct Case {
    const wchar_t* label;
    std::vector<std::wstring> entries;
    bool deleteAfterInstall;
    bool cancelled;
    const wchar_t* started;  // entry name; null: nothing
    HandOffResult result;
  };
  const Case cases[] = {
      {L"removal chosen", {L"setup.exe", L"ShowMe.txt", L"data\\more.bin"}, true, false,
       L"setup.exe", HandOffResult::kFilesRemoved},
      {L"removal not chosen", {L"setup.exe", L"data\\more.bin"}, false, false, L"setup.exe",
       HandOffResult::kFilesKept},
      {L"read-me first", {L"ShowReadMe.txt", L"install.exe"}, true, false, L"install.exe",
       HandOffResult::kFilesRemoved},
      {L"cancelled", {L"setup.exe", L"data\\more.bin"}, true, true, nullptr,
       HandOffResult::kCancelled},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract(c.entries, c.deleteAfterInstall);
    if (c.cancelled) archive_->Cancel();
    const std::wstring before = test::CurrentFolder();

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), c.result) << c.label;

    EXPECT_EQ(test::CurrentFolder(), before) << c.label;
    EXPECT_EQ(UnpackedValue(), L"<none>") << c.label;
    // The cleanup root is the folder the unpack created, a parent of the target.
    EXPECT_EQ(job.cleanupRoot, temp_ / L"unpack") << c.label;
    EXPECT_EQ(test::Exists(job.cleanupRoot), !c.deleteAfterInstall) << c.label;
    if (!c.started) {
      EXPECT_EQ(g_launch.calls, 0) << c.label;
      EXPECT_EQ(g_hideCalls, 0) << c.label;
      continue;
    }
    EXPECT_EQ(g_launch.calls, 1) << c.label;
    EXPECT_EQ(g_launch.program, job.targetFolder + L"\\" + c.started) << c.label;
    EXPECT_EQ(g_launch.arguments, L"") << c.label;
    EXPECT_TRUE(g_launch.wait) << c.label;
    EXPECT_EQ(g_launch.currentFolder, job.targetFolder) << c.label;
    EXPECT_EQ(g_launch.hiddenBefore, 1) << c.label;
    EXPECT_EQ(g_launch.valueDuringLaunch, c.deleteAfterInstall) << c.label;
    if (c.deleteAfterInstall) {
      // Two blanks after /C; the command names the target folder, not the root.
      EXPECT_EQ(g_launch.valueText, L"cmd.exe /C  RD /S /Q \"" + job.targetFolder + L"\"")
          << c.label;
    }
    RemoveCleanupRoot(job.cleanupRoot);
  }
}

TEST_F(HandOffTest, RetriesTheRemovalWithPausesForTenSecondsAndThenLeavesTheCommand) {
  struct Case {
    const wchar_t* label;
    bool holdRootItself;   // else a file inside
    DWORD releaseAfterMs;  // when the setup program's leftover lets go
    HandOffResult result;
  };
  const Case cases[] = {
      {L"file released after 3 s", false, 3000, HandOffResult::kFilesRemoved},
      {L"file never released", false, 0xFFFFFFFFu, HandOffResult::kRemovalGaveUp},
      // Emptied is not enough: the folder itself must go before the command.
      {L"folder itself released after 3 s", true, 3000, HandOffResult::kFilesRemoved},
      {L"folder itself never released", true, 0xFFFFFFFFu, HandOffResult::kRemovalGaveUp},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract({L"setup.exe", L"data\\more.bin"}, true);
    UniqueFileHandle lock;
    // What a process left running by the setup program would do: hold a
    // file without sharing its deletion.
    g_duringLaunch = [&] {
      const std::wstring held = c.holdRootItself ? job.cleanupRoot : job.targetFolder + L"\\data\\more.bin";
      lock.reset(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      ASSERT_TRUE(lock.valid());
    };
    const DWORD start = g_now;
    g_onPause = [&] {
      if (g_now - start >= c.releaseAfterMs) lock.reset();
    };

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), c.result) << c.label;

    ASSERT_FALSE(g_pauses.empty()) << c.label;
    for (DWORD pause : g_pauses) {
      EXPECT_GE(pause, 10u) << c.label;
      EXPECT_LE(pause, 100u) << c.label;
    }
    if (c.result == HandOffResult::kRemovalGaveUp) {
      EXPECT_GE(g_now - start, 10000u) << c.label;
      EXPECT_LT(g_now - start, 10000u + g_pauses.back()) << c.label;
      EXPECT_EQ(UnpackedValue(), L"cmd.exe /C  RD /S /Q \"" + job.targetFolder + L"\"") << c.label;
      EXPECT_TRUE(test::Exists(job.cleanupRoot)) << c.label;
    } else {
      EXPECT_LT(g_now - start, 3100u) << c.label;
      EXPECT_EQ(UnpackedValue(), L"<none>") << c.label;
      EXPECT_FALSE(test::Exists(job.cleanupRoot)) << c.label;
    }
    lock.reset();
    RemoveCleanupRoot(job.cleanupRoot);
  }
}

TEST_F(HandOffTest, ASetupProgramThatCannotBeStartedIsReportedAndCleanedUpAfter) {
  struct Case {
    const wchar_t* label;
    std::wstring setupName;
    DWORD launchError;  // what the fake start fails with; 0: it is not reached
    bool deleteAfterInstall;
    int launches;
    DWORD reported;
    HandOffResult result;
  };
  const Case cases[] = {
      // An unelevated process starting a program that requires elevation.
      {L"elevation required", L"setup.exe", kElevationRequired, true, 1,
       kElevationRequired, HandOffResult::kFilesRemoved},
      {L"path beyond 259 characters", std::wstring(255, L's') + L".exe", 0, false, 0,
       ERROR_FILENAME_EXCED_RANGE, HandOffResult::kFilesKept},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract({L"setup.exe"}, c.deleteAfterInstall);
    if (c.setupName != L"setup.exe") {  // a name too long to extract: the table alone names it
      std::vector<RawEntry> entries = {{test::U16(c.setupName), "x"}};
      archive_ = std::make_unique<PackageArchive>(test::WritePackage(temp_.path(), L"other.exe", entries));
      job.archive = archive_.get();
    }
    g_launchError = c.launchError;

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), c.result) << c.label;

    EXPECT_EQ(g_launch.calls, c.launches) << c.label;
    ASSERT_EQ(window_.messages.size(), 1u) << c.label;
    const MessageSeen& seen = window_.messages[0];
    EXPECT_EQ(seen.id, static_cast<UINT>(IDS_SETUP_NOT_STARTED)) << c.label;
    EXPECT_EQ(seen.args, (std::vector<std::wstring>{job.targetFolder + L"\\" + c.setupName,
                                                    SystemErrorText(c.reported)}))
        << c.label;
    EXPECT_NE(seen.args[1].find_first_not_of(L' '), std::wstring::npos) << c.label;
    // The message comes first, then the clean-up as after a run.
    EXPECT_TRUE(seen.cleanupRootThere) << c.label;
    EXPECT_EQ(test::Exists(job.cleanupRoot), !c.deleteAfterInstall) << c.label;
    EXPECT_EQ(UnpackedValue(), L"<none>") << c.label;
    RemoveCleanupRoot(job.cleanupRoot);
  }
}

TEST_F(HandOffTest, AFailedExtractionStartsNothingAndRemovesWhatItWrote) {
  struct Case {
    bool deleteAfterInstall;
    int extractionResult;
    const wchar_t* firstFailed;
    UINT shown;
    std::vector<std::wstring> args;
  };
  const Case cases[] = {
      {true, kResultWriteFailed, L"data\\more.bin", IDS_EXTRACTION_FAILED, {L"data\\more.bin"}},
      // Half a package is of no use, whether or not the files were to stay.
      {false, kResultWriteFailed, L"data\\more.bin", IDS_EXTRACTION_FAILED, {L"data\\more.bin"}},
      // The archive could not be read again: no entry to name.
      {true, kResultReadFailed, L"", IDS_DAMAGED, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract({L"setup.exe", L"data\\more.bin"}, c.deleteAfterInstall);
    job.extractionResult = c.extractionResult;
    job.firstFailedEntry = c.firstFailed;

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), HandOffResult::kExtractionFailed);

    EXPECT_EQ(g_launch.calls, 0);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].id, c.shown);
    EXPECT_EQ(window_.messages[0].args, c.args);
    EXPECT_EQ(g_hideCalls, 1) << "the progress window goes before the message";
    EXPECT_FALSE(test::Exists(job.cleanupRoot)) << c.deleteAfterInstall;
    EXPECT_EQ(UnpackedValue(), L"<none>");
  }
}

TEST_F(HandOffTest, RemovesOnlyAFolderNamedByAFullPath) {
  // A relative name would be taken from the current directory.
  test::WriteBytes(temp_ / L"Q\\kept.txt", "x");
  const std::wstring before = test::CurrentFolder();
  SetCurrentDirectoryW(temp_.path().c_str());
  EXPECT_FALSE(RemoveCleanupRoot(L"Q"));
  SetCurrentDirectoryW(before.c_str());
  EXPECT_TRUE(test::Exists(temp_ / L"Q\\kept.txt"));

  EXPECT_TRUE(RemoveCleanupRoot(temp_ / L"Q"));
  EXPECT_FALSE(test::Exists(temp_ / L"Q"));
}

// --- Show Read Me ----------------------------------------------------------

class ShowReadMeTest : public HandOffTest {
 protected:
  PackageArchive& Package(const std::wstring& readMeName, bool damaged = false) {
    std::vector<RawEntry> entries = {{test::U16(readMeName), damaged ? "not a stream" : "Read me first.", damaged},
                                     {u"setup.exe", "setup"}};
    archive_.reset();  // it holds the previous package open against writers
    archive_ = std::make_unique<PackageArchive>(test::WritePackage(temp_.path(), L"package.exe", entries));
    return *archive_;
  }
  ReadMeEnvironment Environment() const {
    return {FakeLaunch, runOnce_.get(), classes_.get(), {FakeTicks, FakePause}};
  }
  std::wstring ReadMeValue(HKEY root) const {
    std::wstring text;
    return RegistryTestRoot::ReadString(root, kReadMeValue, &text) ? text : L"<none>";
  }
  std::wstring Tmp() const { return ExpandToLongPath(tmp_.path()); }
  TempFolder tmp_;
  test::EnvironmentOverride tmpVariable_{L"TMP", tmp_.path().c_str()};
  RegistryTestRoot classes_;
};

TEST_F(ShowReadMeTest, StartsADocumentWithoutUsableAssociationItself) {
  RegistryTestRoot::WriteDefault(classes_.get(), L".exe", L"exefile");
  RegistryTestRoot::WriteDefault(classes_.get(), L"exefile\\shell\\open\\command", L"C:\\x.exe %1");
  for (const wchar_t* name : {L"ShowReadMe.exe", L"ShowReadMe.unregistered"}) {
    SetUp();
    StubState state;
    EXPECT_EQ(ShowReadMeFile(state, Package(name), Environment()), ReadMeResult::kStarted) << name;
    const std::wstring path = state.readMeFolder + L"\\" + name;
    EXPECT_EQ(test::ReadBytes(path), "Read me first.") << name;
    EXPECT_EQ(g_launch.calls, 1) << name;
    EXPECT_EQ(g_launch.program, path) << name;
    EXPECT_EQ(g_launch.arguments, L"") << name;
    EXPECT_FALSE(g_launch.wait) << name;
    EXPECT_EQ(ReadMeValue(runOnce_.get()), RemoveFolderCommand(state.readMeFolder)) << name;
    EXPECT_TRUE(RemoveReadMeFolder(state, Environment())) << name;
  }
}

// The temporary folder may be shared: what another user put there under the
// read-me folder's name is neither written into nor opened, also when this
// run's own extraction fails; a second press reuses the run's own folder.
TEST_F(ShowReadMeTest, OpensOnlyTheCopyThisRunWroteInAFolderOfItsOwn) {
  // Under the folder's name, and where a copy under a fixed name would go.
  const std::wstring planted = Tmp() + L"\\" + kReadMeFolderName;
  const std::wstring plantedCopies[] = {planted + L"\\ShowReadMe.txt", Tmp() + L"\\ShowReadMe.txt"};
  for (const std::wstring& copy : plantedCopies) test::WriteBytes(copy, "planted");
  const struct {
    const char* what;
    bool damaged;
    ReadMeResult result;
    int launches;
  } kCases[] = {{"written", false, ReadMeResult::kStarted, 2},
                {"damaged stream", true, ReadMeResult::kNotWritten, 0}};
  for (const auto& c : kCases) {
    SetUp();
    StubState state;
    PackageArchive& archive = Package(L"ShowReadMe.txt", c.damaged);
    for (int press = 0; press < 2; ++press)
      EXPECT_EQ(ShowReadMeFile(state, archive, Environment()), c.result) << c.what;

    EXPECT_EQ(state.readMeFolder, planted + L" (2)") << c.what;
    EXPECT_EQ(g_launch.calls, c.launches) << c.what;
    const std::wstring copy = state.readMeFolder + L"\\ShowReadMe.txt";
    EXPECT_EQ(c.launches > 0 ? g_launch.program : copy, copy) << c.what;
    EXPECT_EQ(test::Exists(copy), !c.damaged) << c.what;
    for (const std::wstring& copy : plantedCopies) EXPECT_EQ(test::ReadBytes(copy), "planted") << c.what;
    EXPECT_EQ(ReadMeValue(runOnce_.get()), RemoveFolderCommand(state.readMeFolder)) << c.what;

    // The end of the run removes the run's folder and its command, nothing else.
    EXPECT_TRUE(RemoveReadMeFolder(state, Environment())) << c.what;
    EXPECT_FALSE(test::Exists(state.readMeFolder)) << c.what;
    EXPECT_EQ(ReadMeValue(runOnce_.get()), L"<none>") << c.what;
    for (const std::wstring& copy : plantedCopies) EXPECT_EQ(test::ReadBytes(copy), "planted") << c.what;
  }
}

// A viewer that keeps the copy open: the removal is retried as the unpack
// folder's is, and when it gives up the command stays for the next log-on.
TEST_F(ShowReadMeTest, ACopyStillOpenLeavesTheFolderToTheLogOnCommand) {
  StubState state;
  ASSERT_EQ(ShowReadMeFile(state, Package(L"ShowReadMe.txt"), Environment()), ReadMeResult::kStarted);
  UniqueFileHandle viewer(CreateFileW((state.readMeFolder + L"\\ShowReadMe.txt").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(viewer.valid());
  const DWORD start = g_now;

  EXPECT_FALSE(RemoveReadMeFolder(state, Environment()));
  EXPECT_GE(g_now - start, kRemovalLimitMs);
  EXPECT_TRUE(test::Exists(state.readMeFolder + L"\\ShowReadMe.txt"));
  EXPECT_EQ(ReadMeValue(runOnce_.get()), RemoveFolderCommand(state.readMeFolder));

  viewer.reset();
  EXPECT_TRUE(RemoveReadMeFolder(state, Environment()));
  EXPECT_EQ(ReadMeValue(runOnce_.get()), L"<none>");
}

// The folder lets in this user alone (with SYSTEM and the administrators),
// nothing inherited from the shared parent. Wine keeps no folder ACL, so the
// text the folder is created with is read back as the system parses it.
TEST(ReadMeFolderAcl, ThisUserSystemAndAdministratorsOnlyNothingInherited) {
  const std::wstring text = UserOnlySecurity();
  const test::ParsedAcl acl = test::ParseAclText(text.c_str());
  ASSERT_TRUE(acl.parsed) << text;
  EXPECT_TRUE(acl.isProtected);
  const WELL_KNOWN_SID_TYPE kWho[] = {WinNullSid /* this user */, WinLocalSystemSid,
                                      WinBuiltinAdministratorsSid};
  ASSERT_EQ(acl.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(acl.entries[i].type, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(acl.entries[i].flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    EXPECT_EQ(acl.entries[i].mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << i;
    EXPECT_EQ(acl.entries[i].sid, test::AccountSid(kWho[i])) << i;
  }
}

TEST_F(ShowReadMeTest, OpensTheReadMeThroughItsRegisteredCommand) {
  // The real registry and start: the recorder registered for a test extension
  // (Wine does not show HKEY_CURRENT_USER\Software\Classes in
  // HKEY_CLASSES_ROOT, so the keys go there directly).
  RegistryTestRoot::WriteDefault(HKEY_CLASSES_ROOT, L".sfxreadme", L"SfxExtractionTests.ReadMe");
  RegistryTestRoot::WriteDefault(HKEY_CLASSES_ROOT,
                                 L"SfxExtractionTests.ReadMe\\shell\\open\\command",
                                 L"\"" + test::RecorderPath() + L"\" \"%1\"");
  const std::wstring record = temp_ / L"viewer.record.txt";
  test::EnvironmentOverride recordFile(L"SFX_RECORD_FILE", record.c_str());
  StubState state;

  ShowReadMeFile(state, Package(L"ShowReadMe.sfxreadme"), nullptr);

  const std::wstring path = state.readMeFolder + L"\\ShowReadMe.sfxreadme";
  const bool opened = test::WaitForFile(record, 10000);
  const std::wstring value = ReadMeValue(HKEY_LOCAL_MACHINE);
  RemoveReadMeFolder(state, SystemReadMeEnvironment());
  for (const wchar_t* key : {L".sfxreadme", L"SfxExtractionTests.ReadMe"}) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
  }

  EXPECT_EQ(state.readMeFolder, Tmp() + L"\\" + kReadMeFolderName);
  ASSERT_TRUE(opened);
  test::Record seen = test::ReadRecord(record);
  EXPECT_EQ(seen[L"argc"], L"2");
  EXPECT_EQ(seen[L"arg1"], path);
  EXPECT_EQ(seen[L"commandline"], L"\"" + test::RecorderPath() + L"\"  \"" + path + L"\"");
  EXPECT_EQ(value, RemoveFolderCommand(state.readMeFolder));
  EXPECT_EQ(ReadMeValue(HKEY_LOCAL_MACHINE), L"<none>");
}

}  // namespace
}  // namespace sfx
