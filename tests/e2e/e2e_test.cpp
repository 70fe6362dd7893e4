// The programs end to end, as a release engineer and a user meet them:
// sfxbuild builds a package from a list file; the package runs, checks
// itself (under its splash when it has one), unpacks below %TMP%, starts
// wizstart.exe from the unpack folder; wizstart starts the Java wizard (the
// recorder as javaw.exe of an installed runtime) and everything waits for
// everything; afterwards nothing is left behind. Damaged and cancelled runs
// write nothing and start nothing. Every process a package starts is watched
// from here (tests/e2e/e2e_support.h) and ended if a check fails.
//
// The tests share the machine's Java key and RunOnce values with the other
// tests that run wizstart: CTest runs them under one RESOURCE_LOCK.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/folder_tools.h"
#include "common/text.h"
#include "launcher/resource.h"
#include "stub/resource.h"
#include "tests/e2e/e2e_support.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/launcher/wizstart_driver.h"
#include "tests/support/recorder_record.h"
#include "tests/stub/stub_run_support.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::ProcessTree;
using test::ReadBytes;
using test::StubProcess;
using test::TempFolder;
using test::WatchedProcess;
using test::WindowText;
using test::WriteBytes;
using Files = std::map<std::wstring, std::string>;

constexpr DWORD kBuildTimeoutMs = 120000;
// A whole run takes a few seconds; the bound is for a machine busy with
// other work (a run once took over 30 s with two test runs on two cores).
constexpr DWORD kRunTimeoutMs = 60000;
constexpr DWORD kJavaWaitMs = 1000;  // how long the fake javaw.exe runs
// The large package: many entries with long names, and a large file, so
// that the unpacking lasts long enough to be interrupted twice.
constexpr int kManyFiles = 500;
constexpr size_t kLargeFileBytes = 24u << 20;

const wchar_t kDamaged[] =
    L"The installer package is incomplete or damaged. If you downloaded it from the Internet, "
    L"please download it again.";
const wchar_t kStopQuestion[] = L"Are you sure you want to stop extracting the installer?";
const wchar_t kReadMeName[] = L"ShowReadMe.e2etxt";

// A product name no earlier run has used, so that unpack folders never meet.
std::wstring UniqueName(const wchar_t* stem) {
  return stem + std::to_wstring(GetCurrentProcessId()) + L"x" +
         std::to_wstring(GetTickCount() % 100000);
}

struct Contents {
  bool readMe = false;   // the read-me is listed first
  bool splash = false;   // TempSplashImage.gif beside sfxbuild.exe
  int smallFiles = 0;    // so many more files of 1 KB in the payload
  size_t largeFile = 0;  // a random file of this many bytes in the payload
  std::vector<PayloadResource> launcherResources;  // added to the copy of wizstart.exe
  bool lzma = false;     // method=lzma
};

Contents ReadMeFirst() {
  Contents contents;
  contents.readMe = true;
  return contents;
}

Contents WithSplash() {
  Contents contents;
  contents.splash = true;
  return contents;
}

// Writes the sources of a package below `folder` (src\), a list file that
// names wizstart.exe first (after the read-me, if any), then the payload
// folder and the application name, and builds the package with sfxbuild
// (builder\) into out\Setup.exe. Returns the package's path, empty when
// none was written. `payload` receives what the package unpacks.
std::wstring BuildPackage(const std::wstring& folder, const std::wstring& appName,
                          const Contents& contents, Files* payload) {
  const std::wstring src = folder + L"\\src";
  const std::wstring data = src + L"\\payload";
  WriteBytes(src + L"\\" + appName + L".AppNameFile", "");
  const std::wstring launcher = src + L"\\wizstart.exe";
  if (!test::MakePayloadCopy(test::WizstartExe(), launcher, contents.launcherResources)) return L"";
  Files files = {
      {L"wizstart.exe", ReadBytes(launcher)},
      {L"archive.jar", "PK\x03\x04 the installation wizard"},
      {L"lib\\runtime.bin", test::MakeData(200000, 7, false)},
      {L"docs\\deep\\notes.txt", "notes\r\n"},
  };
  // In a folder with a long name, which every table load reads again.
  const std::wstring many = L"many\\" + std::wstring(120, L'm') + L"\\file";
  for (int i = 0; i < contents.smallFiles; ++i)
    files[many + std::to_wstring(i) + L".bin"] = test::MakeData(1024, i, false);
  if (contents.largeFile) files[L"lib\\large.bin"] = test::MakeData(contents.largeFile, 11, false);
  for (const auto& [name, bytes] : files)
    if (name != L"wizstart.exe") WriteBytes(data + L"\\" + name, bytes);

  test::ListFile list;
  if (contents.readMe) {
    WriteBytes(src + L"\\" + kReadMeName, "Read me before you install.\r\n");
    list.File(src + L"\\" + kReadMeName, src);
  }
  const std::wstring package = folder + L"\\out\\Setup.exe";
  list.File(launcher, src)
      .Folder(data, data)
      .File(src + L"\\" + appName + L".AppNameFile", src)
      .Target(package);
  if (contents.lzma) list.Method(L"lzma");
  const int built = test::RunBuilder(folder + L"\\builder", list,
                                     contents.splash ? test::DemoSplash() : L"", kBuildTimeoutMs);
  if (built != 0 || !test::Exists(package)) {
    ADD_FAILURE() << "sfxbuild ended with " << built;
    return L"";
  }
  if (payload) *payload = std::move(files);
  return package;
}

HWND FindDialogWith(DWORD processId, int item) {
  for (HWND window : test::DialogWindowsOf(processId))
    if (GetDlgItem(window, item)) return window;
  return nullptr;
}

HWND FindProgressDialog(DWORD processId) { return FindDialogWith(processId, IDC_PROGRESS_BAR); }

// The splash: the stub's visible dialog that is none of its other windows.
HWND FindSplash(DWORD processId) {
  for (HWND window : test::DialogWindowsOf(processId))
    if (!GetDlgItem(window, 0xFFFF) && !GetDlgItem(window, IDC_FOLDER) &&
        !GetDlgItem(window, IDC_PROGRESS_BAR))
      return window;
  return nullptr;
}

int ProgressPosition(HWND dialog) {
  DWORD_PTR position = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG,
                      5000, &position);
  return static_cast<int>(position);
}

std::set<std::wstring> FileNames(const Files& files) {
  std::set<std::wstring> names;
  for (const auto& file : files) names.insert(file.first);
  return names;
}

std::wstring Names(const ProcessTree& tree) {
  std::wstring names;
  for (const auto& process : tree.processes()) names += L" " + process->image;
  return names;
}

class E2eTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetEnvironmentVariableW(L"SFX_RECORD_WAIT_MS", std::to_wstring(kJavaWaitMs).c_str());
  }
  static void TearDownTestSuite() { SetEnvironmentVariableW(L"SFX_RECORD_WAIT_MS", nullptr); }

  void SetUp() override {
    test::RemoveRunOnceValues();
    ASSERT_TRUE(java_.installed());
  }
  void TearDown() override {
    test::RemoveRunOnceValues();
    for (const std::wstring& folder : unpackFolders_) {  // left by a failed run
      DeleteFolderTree(folder);
      RemoveDirectoryW(folder.c_str());
    }
  }

  // The folder a package with application name `appName` proposes and, in
  // automatic mode, unpacks into; removed after the test if a run left it.
  std::wstring UnpackFolder(const std::wstring& appName) {
    const std::wstring folder = test::LongTempFolder() + L"\\" + appName;
    unpackFolders_.push_back(folder);
    return folder;
  }

  // What a run showed while the wizard (the fake javaw.exe) ran, and how
  // that was started.
  struct WizardRun {
    Files unpacked;  // the unpack folder's files
    std::wstring deleteUnpacked;
    std::wstring deleteBundledJvm;
    test::Record record;
  };

  // Follows a package run that goes on to the wizard, from a running stub to
  // its end, and checks the road: the stub unpacks into `unpackFolder` and
  // starts wizstart.exe from there; wizstart starts `javaw` (which writes its
  // record to `recordPath`; empty: the caller checks which javaw.exe it
  // was) on an archive, in that folder, on the user's
  // desktop, with the system's temporary folder; each waits for the one it
  // started; afterwards the folder, the RunOnce values and every process are
  // gone. `others` processes started before (a read-me viewer) are allowed;
  // `each` runs after every poll.
  void FollowWizardRun(
      ProcessTree& tree, const std::wstring& unpackFolder, const std::wstring& javaw,
      const std::wstring& recordPath, WizardRun* seen, size_t others = 0,
      const std::function<void()>& each = [] {}) {
    DeleteFileW(recordPath.c_str());
    bool javaSeen = false;
    ASSERT_TRUE(tree.WaitForRoot(kRunTimeoutMs, [&] {
      each();
      const WatchedProcess* java = tree.Find(L"javaw.exe");
      if (javaSeen || !java || java->Ended()) return;
      javaSeen = true;  // the wizard runs: look at what it sees
      seen->unpacked = test::FolderFiles(unpackFolder);
      seen->deleteUnpacked = test::RunOnceValue(L"DeleteUnpacked");
      seen->deleteBundledJvm = test::RunOnceValue(L"DeleteBundledJVM");
    })) << "the package did not end";

    // Who started whom, and that each waited for the one it started.
    const WatchedProcess& stub = tree.root();
    const WatchedProcess* wizstart = tree.Find(L"wizstart.exe");
    const WatchedProcess* java = tree.Find(L"javaw.exe");
    ASSERT_NE(wizstart, nullptr) << "started:" << Names(tree);
    ASSERT_NE(java, nullptr) << "started:" << Names(tree);
    EXPECT_EQ(tree.processes().size(), 3 + others) << "started:" << Names(tree);
    // Paths as the file system spells them: Wine's own folders may differ
    // in case ("temp").
    EXPECT_TRUE(EqualsNoCase(wizstart->image, unpackFolder + L"\\wizstart.exe")) << wizstart->image;
    EXPECT_EQ(wizstart->parentId, stub.id);
    if (!javaw.empty()) {
      EXPECT_TRUE(EqualsNoCase(java->image, javaw)) << java->image;
    }
    EXPECT_EQ(java->parentId, wizstart->id);
    for (const auto& process : tree.processes()) EXPECT_TRUE(process->Ended()) << process->image;
    EXPECT_GE(java->EndTime() - java->StartTime(), 9000000u) << "javaw.exe ran its second";
    EXPECT_LE(java->EndTime(), wizstart->EndTime()) << "wizstart ended before the wizard";
    EXPECT_LE(wizstart->EndTime(), stub.EndTime()) << "the stub ended before wizstart";

    // Where the wizard was started (its arguments are the caller's to check).
    ASSERT_TRUE(javaSeen);
    EXPECT_EQ(seen->deleteUnpacked, L"cmd.exe /C  RD /S /Q \"" + unpackFolder + L"\"");
    seen->record = test::ReadRecord(recordPath);
    auto value = [seen](const wchar_t* key) {
      return seen->record.count(key) ? seen->record.at(key) : L"<none>";
    };
    EXPECT_TRUE(EqualsNoCase(value(L"module"), javaw.empty() ? java->image : javaw)) << value(L"module");
    EXPECT_EQ(value(L"currentdir"), unpackFolder);
    EXPECT_EQ(value(L"desktop"), L"winsta0\\default");
    EXPECT_EQ(value(L"TEMP"), test::SystemTempFolder());
    EXPECT_EQ(value(L"TMP"), test::SystemTempFolder());

    // Nothing left behind.
    EXPECT_FALSE(test::Exists(unpackFolder));
    EXPECT_EQ(test::RunOnceValue(L"DeleteUnpacked"), L"<absent>");
    EXPECT_EQ(test::RunOnceValue(L"DeleteBundledJVM"), L"<absent>");
  }

  // FollowWizardRun with the installed runtime, which runs the archive that
  // was unpacked beside wizstart; the folder held `payload` (null: only
  // wizstart.exe and archive.jar are looked for).
  void ExpectWizardRun(
      ProcessTree& tree, const std::wstring& unpackFolder, const Files* payload, size_t others = 0,
      const std::function<void()>& each = [] {}) {
    WizardRun seen;
    ASSERT_NO_FATAL_FAILURE(FollowWizardRun(tree, unpackFolder, java_.javaw(), java_.recordPath(),
                                            &seen, others, each));
    const std::wstring archive = unpackFolder + L"\\archive.jar";
    EXPECT_EQ(seen.record[L"commandline"], L"\"" + java_.javaw() + L"\" -jar \"" + archive + L"\"");
    EXPECT_EQ(seen.record[L"argc"], L"3");
    EXPECT_EQ(seen.record[L"arg2"], archive);
    EXPECT_EQ(seen.deleteBundledJvm, L"<absent>");
    if (payload) {
      EXPECT_EQ(FileNames(seen.unpacked), FileNames(*payload));
      for (const auto& [name, bytes] : *payload)
        EXPECT_TRUE(seen.unpacked.count(name) && seen.unpacked.at(name) == bytes)
            << "differs: " << name;
    } else {
      EXPECT_EQ(seen.unpacked.count(L"wizstart.exe") + seen.unpacked.count(L"archive.jar"), 2u);
    }
  }

  // Ends a damaged package's run: message 20 under an empty caption, with
  // the splash (if any) hidden; OK ends it, and it has written and started
  // nothing.
  void ExpectDamaged(ProcessTree& tree, const std::wstring& unpackFolder) {
    const DWORD id = tree.root().id;
    HWND box = test::WaitForWindow([id] { return test::FindMessageBox(id); }, kRunTimeoutMs);
    ASSERT_NE(box, nullptr) << "no message";
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), kDamaged);
    EXPECT_EQ(WindowText(box), L"");
    EXPECT_EQ(test::DialogWindowsOf(id).size(), 1u) << "only the message shows";
    test::PressButton(box, IDOK);
    ASSERT_TRUE(tree.WaitForRoot(kRunTimeoutMs)) << "the package did not end";
    EXPECT_EQ(tree.processes().size(), 1u) << "started:" << Names(tree);
    EXPECT_FALSE(test::Exists(unpackFolder));
    for (const wchar_t* name : test::kRunOnceNames)
      EXPECT_EQ(test::RunOnceValue(name), L"<absent>");
  }

  TempFolder work_;
  test::FakeJavaRuntime java_{work_ / L"jre"};
  std::vector<std::wstring> unpackFolders_;
};

TEST_F(E2eTest, AutomaticPackageUnpacksRunsTheWizardAndLeavesNothing) {
  const std::wstring appName = UniqueName(L"E2eAuto") + L"1.10";
  Files payload;
  const std::wstring package = BuildPackage(work_.path(), appName, {}, &payload);
  ASSERT_FALSE(package.empty()) << "sfxbuild wrote no package";

  // The list file's order decides what the package starts.
  const test::DecodedPackage decoded = test::DecodePackage(ReadBytes(package));
  ASSERT_EQ(decoded.error, "");
  std::set<std::wstring> names;
  for (const auto& entry : decoded.entries)
    names.insert(FromUtf16(entry.name.data(), entry.name.size()));
  EXPECT_EQ(names, (std::set<std::wstring>{L"wizstart.exe", L"archive.jar", L"lib\\runtime.bin",
                                           L"docs\\deep\\notes.txt", appName + L".AppNameFile"}));
  EXPECT_EQ(decoded.entries.at(0).name, u"wizstart.exe");

  StubProcess stub;
  ASSERT_TRUE(stub.Start(package));
  ProcessTree tree(stub.id());
  bool dialogSeen = false;
  ExpectWizardRun(tree, UnpackFolder(appName), &payload, 0,
                  [&] { dialogSeen |= test::FindUnpackDialog(stub.id()) != nullptr; });
  EXPECT_FALSE(dialogSeen) << "automatic mode asks nothing";
}

// The same run from an LZMA package: the stub decodes both methods, and
// undoes the x86 filter of the programs it unpacks (the setup program runs).
TEST_F(E2eTest, LzmaPackageUnpacksRunsTheWizardAndLeavesNothing) {
  const std::wstring appName = UniqueName(L"E2eLzma");
  Contents contents;
  contents.lzma = true;
  Files payload;
  const std::wstring package = BuildPackage(work_.path(), appName, contents, &payload);
  ASSERT_FALSE(package.empty()) << "sfxbuild wrote no package";
  const test::DecodedPackage decoded = test::DecodePackage(ReadBytes(package));
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.version, u"2.00");
  EXPECT_EQ(decoded.entries.at(0).lzmaFilter, 1) << "wizstart.exe is x86-64 code, filtered";

  StubProcess stub;
  ASSERT_TRUE(stub.Start(package));
  ProcessTree tree(stub.id());
  ExpectWizardRun(tree, UnpackFolder(appName), &payload);
}

// 5,000 files, more than a package of the first version holds, in solid
// groups: the stub unpacks every one and the setup program runs.
TEST_F(E2eTest, LzmaPackageOfFiveThousandFilesUnpacksEveryFile) {
  const std::wstring appName = UniqueName(L"E2eMany");
  Contents contents;
  contents.lzma = true;
  contents.smallFiles = 5000;
  Files payload;
  const std::wstring package = BuildPackage(work_.path(), appName, contents, &payload);
  ASSERT_FALSE(package.empty()) << "sfxbuild wrote no package";
  StubProcess stub;
  ASSERT_TRUE(stub.Start(package));
  ProcessTree tree(stub.id());
  ExpectWizardRun(tree, UnpackFolder(appName), &payload);
}

TEST_F(E2eTest, ReadMePackageAsksOpensTheReadMeAndStartsEntryOne) {
  const std::wstring viewer = work_ / L"viewer\\ReadMeViewer.exe";
  WriteBytes(viewer, ReadBytes(test::RecorderExe()));
  test::FileAssociation association(L".e2etxt", viewer);
  const std::wstring readMeFolder = test::LongTempFolder() + L"\\ReadMe";  // or "ReadMe (2)"...
  struct RemoveReadMe {  // should a failed run leave it
    std::wstring folder;
    ~RemoveReadMe() {
      if (!folder.empty()) RemoveTree(folder);
    }
  } removeReadMe;

  const std::wstring appName = UniqueName(L"E2eReadMe") + L"1.10";
  Files payload;
  const std::wstring package = BuildPackage(work_.path(), appName, ReadMeFirst(), &payload);
  ASSERT_FALSE(package.empty()) << "sfxbuild wrote no package";

  StubProcess stub;
  ASSERT_TRUE(stub.Start(package));
  ProcessTree tree(stub.id());
  const DWORD id = stub.id();
  HWND dialog = test::WaitForWindow([id] { return test::FindUnpackDialog(id); }, kRunTimeoutMs);
  ASSERT_NE(dialog, nullptr) << "no unpack dialog";
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_FOLDER)), UnpackFolder(appName));
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_DELETE_AFTER), BM_GETCHECK, 0, 0), BST_CHECKED);

  // Show Read Me: the read-me goes to a new folder of the run's own in %TMP%
  // and opens with its viewer, which runs on its own.
  test::PressButton(dialog, IDC_SHOW_README);
  const WatchedProcess* shown = nullptr;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        tree.Poll();
        shown = tree.Find(L"ReadMeViewer.exe");
        return shown && shown->Ended();
      },
      kRunTimeoutMs))
      << "no viewer ran; started:" << Names(tree);
  EXPECT_EQ(shown->parentId, id);
  const test::Record opened = test::ReadRecord(viewer + L".record.txt");
  const std::wstring readMe = opened.count(L"arg1") ? opened.at(L"arg1") : L"<none>";
  removeReadMe.folder = readMe.substr(0, readMe.find_last_of(L'\\'));
  EXPECT_EQ(readMe.compare(0, readMeFolder.size(), readMeFolder), 0) << readMe;
  EXPECT_EQ(readMe.substr(removeReadMe.folder.size() + 1), kReadMeName);
  EXPECT_EQ(ReadBytes(readMe), "Read me before you install.\r\n");
  EXPECT_EQ(test::RunOnceValue(L"DeleteReadMe"), L"cmd.exe /C  RD /S /Q \"" + removeReadMe.folder + L"\"");
  EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog stays";

  // Extract: entry 1 is started; the read-me is not unpacked with the rest.
  // The stub's end removes the read-me folder, the viewer having let go.
  test::PressButton(dialog, IDOK);
  ExpectWizardRun(tree, UnpackFolder(appName), &payload, 1);
  EXPECT_FALSE(test::Exists(removeReadMe.folder));
  EXPECT_EQ(test::RunOnceValue(L"DeleteReadMe"), L"<absent>");
}

TEST_F(E2eTest, LauncherWithItsOwnRuntimeAndArchiveLeavesNoWrittenOutFilesBehind) {
  // wizstart carries the wizard's archive and a private runtime whose one
  // file is the recorder as bin\javaw.exe: it writes both out below the
  // system's temporary folder for the run, in folders of the run's own name.
  Contents contents;
  contents.launcherResources = {{IDR_WIZARD_ARCHIVE, "PK\x03\x04 the wizard in the launcher"},
                                {IDR_RUNTIME_LIST, "bin\\javaw.exe\r\n"},
                                {IDR_RUNTIME_FIRST_FILE, ReadBytes(test::RecorderExe())}};
  const std::wstring appName = UniqueName(L"E2eBundled") + L"1.10";
  Files payload;
  const std::wstring package = BuildPackage(work_.path(), appName, contents, &payload);
  ASSERT_FALSE(package.empty()) << "sfxbuild wrote no package";

  const std::wstring record = work_ / L"bundled.record.txt";  // not in BundledJVM, which goes
  struct RecordFile {
    explicit RecordFile(const std::wstring& path) {
      SetEnvironmentVariableW(L"SFX_RECORD_FILE", path.c_str());
    }
    ~RecordFile() { SetEnvironmentVariableW(L"SFX_RECORD_FILE", nullptr); }
  } recordFile(record);
  StubProcess stub;
  ASSERT_TRUE(stub.Start(package));
  ProcessTree tree(stub.id());
  WizardRun seen;
  ASSERT_NO_FATAL_FAILURE(FollowWizardRun(tree, UnpackFolder(appName), L"", record, &seen));
  EXPECT_EQ(FileNames(seen.unpacked), FileNames(payload));
  // The runtime's folder is BundledJVM-<run name>, as its RunOnce command says.
  const std::wstring commandStart = L"cmd.exe /C  RD /S /Q \"" + test::SystemTempFolder() + L"\\BundledJVM-";
  ASSERT_EQ(seen.deleteBundledJvm.compare(0, commandStart.size(), commandStart), 0) << seen.deleteBundledJvm;
  const std::wstring bundledJvm = seen.deleteBundledJvm.substr(22, seen.deleteBundledJvm.size() - 23);
  struct RemoveFolder {  // should a failed run leave it
    std::wstring folder;
    ~RemoveFolder() { RemoveTree(folder); }
  } removeRuntime{bundledJvm};
  EXPECT_TRUE(EqualsNoCase(seen.record[L"module"], bundledJvm + L"\\bin\\javaw.exe")) << seen.record[L"module"];

  // The archive, and wizstart's own splash image with it, came from a run
  // folder of their own: <system temp>\<ticks>-<run name>.
  const std::wstring archive = seen.record[L"arg3"];
  const std::wstring runFolder = archive.substr(0, archive.rfind(L'\\'));
  const std::wstring systemTemp = test::SystemTempFolder() + L"\\";
  ASSERT_EQ(runFolder.compare(0, systemTemp.size(), systemTemp), 0) << archive;
  EXPECT_EQ(runFolder.find_first_not_of(L"-0123456789ABCDEF", systemTemp.size()), std::wstring::npos)
      << archive;
  EXPECT_EQ(seen.record[L"commandline"], L"\"" + bundledJvm + L"\\bin\\javaw.exe\" -splash:\"" +
                                             runFolder + L"\\archive.gif\" -jar \"" + runFolder +
                                             L"\\archive.jar\"");
  EXPECT_FALSE(test::Exists(runFolder)) << "the written-out files stay";
  EXPECT_FALSE(test::Exists(bundledJvm)) << "the private runtime stays";
}

TEST_F(E2eTest, DamagedPackagesShowMessage20AndWriteNothing) {
  const std::wstring appName = UniqueName(L"E2eDamaged") + L"1.10";
  const std::wstring package = BuildPackage(work_.path(), appName, WithSplash(), nullptr);
  ASSERT_FALSE(package.empty()) << "sfxbuild wrote no package";
  const std::string sound = ReadBytes(package);

  const struct {
    const wchar_t* name;
    size_t cut;       // bytes cut off the end
    bool changeStub;  // one byte of the DOS stub text changed (the byte sum tells)
    size_t appended;  // random bytes after the trailer
    bool damaged;
  } kCases[] = {
      {L"cut.exe", 30, false, 0, true},
      {L"stub_changed.exe", 0, true, 0, true},
      {L"appended_9934.exe", 0, false, 9934, true},  // the trailer leaves the search window
      {L"appended_9933.exe", 0, false, 9933, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name);
    std::string bytes = sound.substr(0, sound.size() - c.cut);
    if (c.changeStub) bytes[0x60] ^= 0x20;
    bytes += test::MakeData(c.appended, 5, false);
    const std::wstring path = work_ / c.name;
    WriteBytes(path, bytes);

    StubProcess stub;
    ASSERT_TRUE(stub.Start(path));
    ProcessTree tree(stub.id());
    if (c.damaged) {
      ExpectDamaged(tree, UnpackFolder(appName));
    } else {
      ExpectWizardRun(tree, UnpackFolder(appName), nullptr);
    }
  }
}

// A package with a splash, many entries and a large file, built once for
// these tests.
class LargePackageTest : public E2eTest {
 protected:
  static void SetUpTestSuite() {
    E2eTest::SetUpTestSuite();
    folder_ = new TempFolder;
    appName_ = UniqueName(L"E2eLarge") + L"1.10";
    Contents contents = WithSplash();
    contents.smallFiles = kManyFiles;
    contents.largeFile = kLargeFileBytes;
    package_ = BuildPackage(folder_->path(), appName_, contents, nullptr);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    E2eTest::TearDownTestSuite();
  }
  void SetUp() override {
    E2eTest::SetUp();
    ASSERT_FALSE(package_.empty()) << "sfxbuild wrote no package";
  }

  // The display name: the application name less its version.
  static std::wstring Title() {
    return L"Unpacking " + appName_.substr(0, appName_.size() - 4) + L" Installer";
  }

  // True once the progress dialog's bar has moved: the unpacking has begun,
  // and a Cancel now asks first (before, it ends the run at once).
  static bool WaitForUnpacking(HWND progress) {
    return test::WaitUntil([progress] { return ProgressPosition(progress) > 0; }, kRunTimeoutMs);
  }

  // Answers the stop question that `close` brings up over the progress
  // dialog with `answer`. A second `close` meanwhile asks nothing more.
  static void AnswerStop(DWORD id, HWND progress, const std::function<void()>& close, int answer) {
    close();
    HWND box = test::WaitForWindow([id] { return test::FindMessageBox(id); }, kRunTimeoutMs);
    ASSERT_NE(box, nullptr) << "no question";
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), kStopQuestion);
    EXPECT_EQ(WindowText(box), Title());
    close();
    Sleep(100);  // a report already on its way when the question opened
    const int held = ProgressPosition(progress);
    Sleep(200);
    EXPECT_EQ(ProgressPosition(progress), held) << "nothing is unpacked while the question is open";
    const auto windows = test::DialogWindowsOf(id);
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](HWND window) { return GetDlgItem(window, 0xFFFF) != nullptr; }),
              1)
        << "asked twice";
    test::PressButton(box, answer);
  }

  // After Yes: the unpacking stops, its folder goes, nothing is started.
  void ExpectCancelled(ProcessTree& tree) {
    ASSERT_TRUE(tree.WaitForRoot(kRunTimeoutMs)) << "the package did not end";
    EXPECT_EQ(tree.processes().size(), 1u) << "started:" << Names(tree);
    EXPECT_FALSE(test::Exists(UnpackFolder(appName_)));
    EXPECT_FALSE(test::Exists(java_.recordPath()));
    for (const wchar_t* name : test::kRunOnceNames)
      EXPECT_EQ(test::RunOnceValue(name), L"<absent>");
  }

  static TempFolder* folder_;
  static std::wstring appName_;
  static std::wstring package_;
};

TempFolder* LargePackageTest::folder_ = nullptr;
std::wstring LargePackageTest::appName_;
std::wstring LargePackageTest::package_;

void PressEscape(HWND dialog) { PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0); }
void PressCloseBox(HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

TEST_F(LargePackageTest, SplashShowsWhileThePackageIsCheckedAndHidesBeforeTheUnpacking) {
  StubProcess stub;
  ASSERT_TRUE(stub.Start(package_));
  ProcessTree tree(stub.id());
  const DWORD id = stub.id();
  HWND splash = nullptr;
  for (const DWORD start = GetTickCount(); !splash && GetTickCount() - start < kRunTimeoutMs;
       Sleep(5))
    splash = FindSplash(id);
  ASSERT_NE(splash, nullptr) << "no splash";
  RECT area = {};
  GetWindowRect(splash, &area);
  EXPECT_EQ(area.right - area.left, 120);  // the size of the image
  EXPECT_EQ(area.bottom - area.top, 80);

  // The check reads the table once and sums the file in one pass: it is
  // over too soon to watch the animation's frames here (the splash tests in
  // tests/desktop show them moving while the thread that made the window is
  // blocked). What remains to show is that the splash is hidden before the
  // unpacking.
  const HWND progress = test::WaitForWindow([id] { return FindProgressDialog(id); }, kRunTimeoutMs);
  ASSERT_NE(progress, nullptr) << "no progress dialog";
  EXPECT_TRUE(IsWindow(splash));
  EXPECT_FALSE(IsWindowVisible(splash)) << "the splash is hidden before the unpacking";
  EXPECT_EQ(WindowText(progress), Title());

  ASSERT_TRUE(WaitForUnpacking(progress));
  AnswerStop(id, progress, [progress] { PressEscape(progress); }, IDYES);
  ExpectCancelled(tree);
}

TEST_F(LargePackageTest, CancelWhileUnpackingLeavesNothingAndStartsNothing) {
  StubProcess stub;
  ASSERT_TRUE(stub.Start(package_));
  ProcessTree tree(stub.id());
  const DWORD id = stub.id();
  HWND progress = test::WaitForWindow([id] { return FindProgressDialog(id); }, kRunTimeoutMs);
  ASSERT_NE(progress, nullptr) << "no progress dialog";
  ASSERT_TRUE(WaitForUnpacking(progress));
  EXPECT_TRUE(test::Exists(UnpackFolder(appName_))) << "the unpacking has begun";

  // No goes on where it stopped; Yes stops.
  AnswerStop(id, progress, [progress] { PressEscape(progress); }, IDNO);
  const int resumedFrom = ProgressPosition(progress);
  EXPECT_TRUE(
      test::WaitUntil([&] { return ProgressPosition(progress) > resumedFrom; }, kRunTimeoutMs))
      << "the unpacking did not go on after No";
  AnswerStop(id, progress, [progress] { PressCloseBox(progress); }, IDYES);
  ExpectCancelled(tree);
}

// Packages that tests/e2e/signing_test.sh built with sfxbuild and signed
// with scripts/sign_package.sh; it names their folder in SFX_SIGNED_PACKAGES
// and runs this test alone (the usual test list leaves it out). Signing puts
// the certificate table after the trailer and rewrites the program header's
// CheckSum and certificate-table entry, which the byte sum counts as zero:
// every signed package checks itself and runs, the one with a splash (which
// verifies the sum) too, whatever the size of the signature, and an archive
// hidden inside the certificate table is never the one unpacked.
class SignedPackageTest : public E2eTest {};

// The file offset and size of the certificate table of a program file (the
// security directory of its optional header); {0, 0} when there is none.
std::pair<uint32_t, uint32_t> CertificateTable(const std::string& file) {
  auto u32 = [&file](size_t at) {
    uint32_t value = 0;
    if (at + 4 <= file.size()) memcpy(&value, file.data() + at, 4);
    return value;
  };
  const size_t optional = u32(0x3C) + 24;
  if (optional + 2 > file.size()) return {0, 0};
  const bool pe32plus = static_cast<unsigned char>(file[optional]) == 0x0B &&
                        static_cast<unsigned char>(file[optional + 1]) == 0x02;
  const size_t security = optional + (pe32plus ? 112 : 96) + 4 * 8;
  return {u32(security), u32(security + 4)};
}

TEST_F(SignedPackageTest, SignedPackagesCheckThemselvesAndRun) {
  wchar_t folder[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"SFX_SIGNED_PACKAGES", folder, MAX_PATH) == 0)
    GTEST_SKIP() << "run by tests/e2e/signing_test.sh";
  const std::wstring appName = L"E2eSigned1.10";
  const wchar_t* const kPackages[] = {
      L"plain.exe",      // no splash: the byte sum is not verified
      L"splash.exe",     // verified, with the signed fields counted as zero
      L"splash_qx.exe",  // "setup.QX" switches the verification off
      L"big.exe",        // a signature of over 9933 bytes
      L"hidden.exe",     // plain.exe with another package in its certificate table
  };
  for (const wchar_t* file : kPackages) {
    SCOPED_TRACE(testing::Message() << file);
    const std::wstring package = std::wstring(folder) + L"\\" + file;
    const std::string bytes = ReadBytes(package);
    ASSERT_FALSE(bytes.empty());
    const auto [certificateAt, certificateSize] = CertificateTable(bytes);
    EXPECT_NE(certificateSize, 0u) << "not signed";
    EXPECT_EQ(certificateAt + static_cast<size_t>(certificateSize), bytes.size())
        << "the signature ends the file";
    const std::string marker("!\0Q\0U\0I\0B\0_\0S\0F\0X\0!\0", 20);
    const size_t markerAt = bytes.rfind(marker, certificateAt);
    ASSERT_NE(markerAt, std::string::npos);
    EXPECT_LE(certificateAt - (markerAt + 66), 7u) << "the trailer ends where the signature begins";

    StubProcess stub;
    ASSERT_TRUE(stub.Start(package));
    ProcessTree tree(stub.id());
    ExpectWizardRun(tree, UnpackFolder(appName), nullptr);
  }
}

}  // namespace
}  // namespace sfx
