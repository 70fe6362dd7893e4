// wizstart end to end under Wine: the program is copied into a package
// folder (with payload resources where a test needs them), started as
// sfxstub starts it, and watched from here. The Java runtime is the recorder
// under the name javaw.exe: installed below C:\Program Files and registered
// under HKEY_LOCAL_MACHINE, or carried as the private runtime.
//
// The tests share the machine's Java key, RunOnce key and the system's
// temporary folder; CTest runs them one at a time (RESOURCE_LOCK).
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/folder_chain.h"
#include "common/folder_tools.h"
#include "common/text.h"
#include "launcher/resource.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/launcher/wizstart_driver.h"
#include "tests/support/run_once_values.h"
#include "tests/support/test_support.h"
#include "tests/support/wine_support.h"

namespace sfx {
namespace {

using test::Exists;
using test::ReadBytes;
using test::Record;
using test::TempFolder;
using test::WizstartOptions;
using test::WizstartProcess;
using test::WriteBytes;

const std::wstring kWizstartExe = test::HostPath(SFX_WIZSTART_EXE);
const std::wstring kRecorderExe = test::HostPath(SFX_RECORDER_EXE);
const std::wstring kSplashGif = test::HostPath(SFX_SPLASH_GIF);

const std::wstring kJavaFolder = L"C:\\Program Files\\Java";
const std::wstring kJavaHome = kJavaFolder + L"\\jre1.6.0_07";
const std::wstring kInstalledJavaw = kJavaHome + L"\\bin\\javaw.exe";
const wchar_t kRunOncePrefix[] = L"DeleteBundledJVM";

constexpr DWORD kTimeoutMs = 30000;

const wchar_t kNoJavaEnglish[] =
    L"The Java Runtime Environment on this computer is outdated or not properly installed.\n"
    L"Please install it from the Corvanta 12 CD (folder \"JAVA\"), or download the latest Java "
    L"software from the Java web site. Then restart your computer and start the Corvanta 12 "
    L"installation again.";

std::wstring SystemTemp() {
  wchar_t root[MAX_PATH] = {};
  GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  return std::wstring(root) + L"\\Temp";
}

// The private runtime's folder of the run `runName`.
std::wstring BundledJvm(const std::wstring& runName) {
  return SystemTemp() + L"\\BundledJVM-" + runName;
}

// The private runtime's RunOnce command: "<absent>", or "<several>" when more
// than one run left one.
std::wstring RunOnceValue() { return test::RunOnceCommandOf(HKEY_LOCAL_MACHINE, kRunOncePrefix); }

void RemoveFolder(const std::wstring& folder) {
  DeleteFolderTree(folder);
  RemoveDirectoryW(folder.c_str());
}

// Names of the private runtime folders in the system's temporary folder.
std::set<std::wstring> RuntimeFolders() {
  std::set<std::wstring> names;
  ForEachFolderItem(SystemTemp(), [&names](const std::wstring& name, bool isFolder) {
    if (isFolder && name.compare(0, 11, L"BundledJVM-") == 0) names.insert(name);
  });
  return names;
}

// Names of the run folders (the tick count in decimal and the run's name) in
// the system's temporary folder that hold an archive.jar.
std::set<std::wstring> TickFolders() {
  std::set<std::wstring> names;
  ForEachFolderItem(SystemTemp(), [&names](const std::wstring& name, bool isFolder) {
    if (isFolder && name.find_first_not_of(L"-0123456789ABCDEF") == std::wstring::npos &&
        Exists(SystemTemp() + L"\\" + name + L"\\archive.jar"))
      names.insert(name);
  });
  return names;
}

class WizstartRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CreateFolderChain(kJavaHome + L"\\bin");
    CopyFileW(kRecorderExe.c_str(), kInstalledJavaw.c_str(), FALSE);
  }
  static void TearDownTestSuite() {
    RemoveFolder(kJavaHome);
    RemoveDirectoryW(kJavaFolder.c_str());  // only when nothing else is in it
  }

  void SetUp() override {
    ASSERT_TRUE(Exists(kInstalledJavaw));
    test::RemoveJavaRuntimeKey(HKEY_LOCAL_MACHINE);
    test::RemoveRunOnceValuesOf(HKEY_LOCAL_MACHINE, kRunOncePrefix);
    ASSERT_TRUE(CreateDirectoryW(pkg_.c_str(), nullptr));
  }
  void TearDown() override {
    test::RemoveJavaRuntimeKey(HKEY_LOCAL_MACHINE);
    test::RemoveRunOnceValuesOf(HKEY_LOCAL_MACHINE, kRunOncePrefix);
  }

  static void RegisterInstalledRuntime() {
    test::RegisterJavaRuntime(HKEY_LOCAL_MACHINE, L"1.6", kJavaHome.c_str());
  }
  // A "CurrentVersion" too long for the launcher: whoever reads it shows message 1.
  static void RegisterUnreadableRuntime() {
    test::RegisterJavaRuntime(HKEY_LOCAL_MACHINE, std::wstring(50, L'1'), kJavaHome.c_str());
  }
  void PutWizardBesideLauncher(bool withSplash) {
    WriteBytes(pkg_ + L"\\archive.jar", "jar beside the launcher");
    if (withSplash) WriteBytes(pkg_ + L"\\archive.gif", ReadBytes(kSplashGif));
  }

  // wizstart in the package folder, carrying `resources`.
  std::wstring InstallLauncher(const std::vector<PayloadResource>& resources = {}) {
    const std::wstring launcher = pkg_ + L"\\wizstart.exe";
    EXPECT_TRUE(test::MakePayloadCopy(kWizstartExe, launcher, resources)) << GetLastError();
    return launcher;
  }

  bool Start(WizstartProcess& process, const std::wstring& launcher,
             const std::wstring& arguments = L"", DWORD javaWaitMs = 0,
             const std::wstring& locale = L"en_US.UTF-8") {
    WizstartOptions options;
    options.arguments = arguments;
    options.recordFile = record_;
    options.javaWaitMs = javaWaitMs;
    options.locale = locale;
    return process.Start(launcher, options);
  }

  // Runs the launcher to its end, failing when it shows a message; returns
  // what javaw.exe recorded (empty when it was not started).
  Record RunWithoutMessage(const std::wstring& launcher, const std::wstring& arguments = L"") {
    WizstartProcess process;
    EXPECT_TRUE(Start(process, launcher, arguments));
    HWND box = process.WaitForMessageBox(kTimeoutMs);
    if (box != nullptr) {
      ADD_FAILURE() << "message: " << test::MessageBoxText(box);
      test::PressOk(box);
    }
    DWORD exitCode = 1;
    EXPECT_TRUE(process.WaitForExit(kTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    return test::ReadRecord(record_);
  }

  // Runs the launcher until it shows a message, confirms it and returns its
  // caption and text.
  std::pair<std::wstring, std::wstring> RunToMessage(const std::wstring& launcher,
                                                     const std::wstring& locale = L"en_US.UTF-8") {
    WizstartProcess process;
    EXPECT_TRUE(Start(process, launcher, L"", 0, locale));
    HWND box = process.WaitForMessageBox(kTimeoutMs);
    EXPECT_NE(box, nullptr);
    if (box == nullptr) return {};
    std::pair<std::wstring, std::wstring> message{test::WindowText(box), test::MessageBoxText(box)};
    test::PressOk(box);
    DWORD exitCode = 1;
    EXPECT_TRUE(process.WaitForExit(kTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(Exists(record_)) << "Java must not start after a message";
    return message;
  }

  TempFolder temp_;
  const std::wstring pkg_ = temp_ / L"Pkg";
  const std::wstring record_ = temp_ / L"javaw.record.txt";
};

TEST_F(WizstartRunTest, InstalledRuntimeRunsTheWizardWithTheLauncherArguments) {
  RegisterInstalledRuntime();
  const std::wstring launcher = InstallLauncher();
  const std::wstring jar = L"-jar \"" + pkg_ + L"\\archive.jar\"";
  const std::wstring splash = L"-splash:\"" + pkg_ + L"\\archive.gif\" ";
  static const struct {
    const wchar_t* arguments;
    bool withSplash;
    const wchar_t* passedOn;
  } kCases[] = {
      {L"", true, L""},
      {L"x \"y z\"", true, L" \"x\" \"y z\""},
      {L"C:\\dir\\", true, L" \"C:\\dir\\\""},
      {L"", false, L""},
  };
  for (const auto& c : kCases) {
    DeleteFileW(record_.c_str());
    DeleteFileW((pkg_ + L"\\archive.gif").c_str());
    PutWizardBesideLauncher(c.withSplash);
    const Record record = RunWithoutMessage(launcher, c.arguments);
    const std::wstring expected = L"\"" + kInstalledJavaw + L"\" " + (c.withSplash ? splash : L"") + jar + c.passedOn;
    EXPECT_EQ(record.count(L"commandline") ? record.at(L"commandline") : L"<not started>", expected)
        << c.arguments;
    if (record.empty()) continue;
    EXPECT_EQ(record.at(L"module"), kInstalledJavaw);
    EXPECT_EQ(record.at(L"currentdir"), pkg_);
    EXPECT_EQ(record.at(L"TEMP"), SystemTemp());
    EXPECT_EQ(record.at(L"TMP"), SystemTemp());
  }
}

TEST_F(WizstartRunTest, CurrentVersionOfFiftyCharactersGivesMessageOne) {
  RegisterUnreadableRuntime();
  PutWizardBesideLauncher(true);
  const auto message = RunToMessage(InstallLauncher());
  EXPECT_EQ(message.first, L"wizstart");
  EXPECT_EQ(message.second, kNoJavaEnglish);
}

// Message 2 in the user interface languages that tests/launcher/CMakeLists.txt
// runs the test in (Wine takes the language from LC_ALL of the test).
const struct {
  LANGID language;
  const wchar_t* text;
} kArchiveMissing[] = {
    {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"\"%1\" file is missing."},
    {MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), L"Falta el archivo \"%1\"."},
    {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_HONGKONG), L"\u627e\u4e0d\u5230\u6a94\u6848\uff1a\u300c%1\u300d\u3002"},
};

TEST_F(WizstartRunTest, MissingArchiveGivesMessageTwoWithItsPath) {
  const LANGID language = GetUserDefaultUILanguage();
  const wchar_t* text = nullptr;
  for (const auto& m : kArchiveMissing)
    if (m.language == language) text = m.text;
  ASSERT_NE(text, nullptr) << "run with LC_ALL=en_US, es_ES or zh_HK.UTF-8, not " << language;
  RegisterInstalledRuntime();
  const auto message = RunToMessage(InstallLauncher());
  EXPECT_EQ(message.first, L"wizstart");
  std::wstring expected = text;
  ReplaceAll(expected, L"%1", pkg_ + L"\\archive.jar");
  EXPECT_EQ(message.second, expected);
}

TEST_F(WizstartRunTest, PrivateRuntimeIsWrittenOutUsedAndRemovedWithoutReadingTheRegistry) {
  RegisterUnreadableRuntime();
  PutWizardBesideLauncher(true);
  const std::wstring escaped = SystemTemp() + L"\\escape.txt";
  DeleteFileW(escaped.c_str());
  const std::wstring launcher = InstallLauncher({
      {IDR_RUNTIME_LIST, "bin\\javaw.exe\r\nlib\\rt.jar\r\n..\\escape.txt\r\nlib\\caf\xE9.txt\r\n"},
      {2001, ReadBytes(kRecorderExe)},
      {2002, "rt"},
      {2003, "escape"},
      {2004, "cafe"},
  });
  WizstartProcess process;
  ASSERT_TRUE(Start(process, launcher, L"", 3000));
  const std::wstring home = BundledJvm(process.RunName());

  // The RunOnce value is set just before Java starts; Java then runs 3 s.
  ASSERT_TRUE(test::WaitUntil([] { return RunOnceValue() != L"<absent>"; }, kTimeoutMs));
  const auto values = test::RunOnceValuesOf(HKEY_LOCAL_MACHINE, kRunOncePrefix);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.begin()->first, std::wstring(kRunOncePrefix) + L"-" + process.RunName());
  EXPECT_EQ(values.begin()->second, L"cmd.exe /C  RD /S /Q \"" + home + L"\"");
  EXPECT_EQ(ReadBytes(home + L"\\bin\\javaw.exe"), ReadBytes(kRecorderExe));
  EXPECT_EQ(ReadBytes(home + L"\\lib\\rt.jar"), "rt");
  EXPECT_EQ(ReadBytes(home + L"\\lib\\caf\u00E9.txt"), "cafe");
  EXPECT_FALSE(Exists(escaped));
  EXPECT_TRUE(SetFileAttributesW((home + L"\\lib\\rt.jar").c_str(), FILE_ATTRIBUTE_READONLY));

  DWORD exitCode = 1;
  ASSERT_TRUE(process.WaitForExit(kTimeoutMs, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  const Record record = test::ReadRecord(record_);
  EXPECT_EQ(record.count(L"commandline") ? record.at(L"commandline") : L"<not started>",
            L"\"" + home + L"\\bin\\javaw.exe\" -splash:\"" + pkg_ + L"\\archive.gif\" -jar \"" +
                pkg_ + L"\\archive.jar\"");
  EXPECT_FALSE(IsExistingFolder(home));
  EXPECT_EQ(RunOnceValue(), L"<absent>");
}

// Another user's folder, or link, at the runtime's old fixed name (or at any
// name but this run's own) is neither written into, removed nor started from:
// the run writes its runtime into a folder of its own name and starts that.
TEST_F(WizstartRunTest, AForeignRuntimeFolderStaysAsItIsAndTheRunUsesItsOwn) {
  RegisterUnreadableRuntime();
  PutWizardBesideLauncher(false);
  const std::wstring launcher = InstallLauncher({
      {IDR_RUNTIME_LIST, "bin\\javaw.exe\r\n"},
      {2001, ReadBytes(kRecorderExe)},
  });
  const std::wstring foreign = SystemTemp() + L"\\BundledJVM";
  const std::wstring outside = temp_ / L"Outside";
  WriteBytes(outside + L"\\bin\\javaw.exe", ReadBytes(kRecorderExe));
  const struct {
    const char* name;
    bool link;
  } kCases[] = {{"a folder holding a read-only program", false}, {"a link to a folder", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(record_.c_str());
    if (c.link) {
      if (!test::PlantUnixLink(foreign, outside)) GTEST_SKIP() << "no Unix links here";
    } else {
      WriteBytes(foreign + L"\\bin\\javaw.exe", ReadBytes(kRecorderExe));
      WriteBytes(foreign + L"\\planted.txt", "planted");
      ASSERT_TRUE(SetFileAttributesW((foreign + L"\\bin\\javaw.exe").c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const std::wstring plantedTree = c.link ? outside : foreign;
    const std::string plantedJavaw = ReadBytes(plantedTree + L"\\bin\\javaw.exe");

    WizstartProcess process;
    ASSERT_TRUE(Start(process, launcher));
    EXPECT_EQ(process.WaitForMessageBox(kTimeoutMs), nullptr);
    DWORD exitCode = 1;
    ASSERT_TRUE(process.WaitForExit(kTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);

    const std::wstring home = BundledJvm(process.RunName());
    const Record record = test::ReadRecord(record_);
    EXPECT_EQ(record.count(L"commandline") ? record.at(L"commandline") : L"<not started>",
              L"\"" + home + L"\\bin\\javaw.exe\" -jar \"" + pkg_ + L"\\archive.jar\"");
    EXPECT_FALSE(IsExistingFolder(home));
    EXPECT_EQ(RunOnceValue(), L"<absent>");
    EXPECT_EQ(ReadBytes(plantedTree + L"\\bin\\javaw.exe"), plantedJavaw);
    EXPECT_FALSE(Exists(plantedTree + L"\\bin\\javaw.exe.record.txt"));
    if (c.link) {
      test::RemoveUnixLink(foreign);
    } else {
      EXPECT_EQ(ReadBytes(foreign + L"\\planted.txt"), "planted");
      SetFileAttributesW((foreign + L"\\bin\\javaw.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveFolder(foreign);
    }
  }
}

// Two packages at once: each run writes, starts and removes its own runtime,
// and each keeps its own RunOnce command while its Java runs.
TEST_F(WizstartRunTest, TwoRunsAtOnceKeepTheirOwnRuntimeAndCommand) {
  RegisterUnreadableRuntime();
  PutWizardBesideLauncher(false);
  const std::wstring launcher = InstallLauncher({
      {IDR_RUNTIME_LIST, "bin\\javaw.exe\r\n"},
      {2001, ReadBytes(kRecorderExe)},
  });
  WizstartProcess first, second;
  WizstartOptions options;
  options.javaWaitMs = 3000;
  options.recordFile = temp_ / L"first.record.txt";
  ASSERT_TRUE(first.Start(launcher, options));
  options.recordFile = temp_ / L"second.record.txt";
  ASSERT_TRUE(second.Start(launcher, options));

  const auto bothValues = [] {
    return test::RunOnceValuesOf(HKEY_LOCAL_MACHINE, kRunOncePrefix).size() == 2;
  };
  ASSERT_TRUE(test::WaitUntil(bothValues, kTimeoutMs));
  const auto values = test::RunOnceValuesOf(HKEY_LOCAL_MACHINE, kRunOncePrefix);
  for (const WizstartProcess* run : {&first, &second}) {
    const std::wstring name = std::wstring(kRunOncePrefix) + L"-" + run->RunName();
    ASSERT_EQ(values.count(name), 1u) << name;
    EXPECT_EQ(values.at(name), L"cmd.exe /C  RD /S /Q \"" + BundledJvm(run->RunName()) + L"\"");
  }

  for (WizstartProcess* run : {&first, &second}) {
    DWORD exitCode = 1;
    ASSERT_TRUE(run->WaitForExit(kTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(IsExistingFolder(BundledJvm(run->RunName())));
  }
  const struct {
    std::wstring record;
    const WizstartProcess& run;
  } kRuns[] = {{temp_ / L"first.record.txt", first}, {temp_ / L"second.record.txt", second}};
  for (const auto& r : kRuns) {
    const Record record = test::ReadRecord(r.record);
    EXPECT_EQ(record.count(L"commandline") ? record.at(L"commandline") : L"<not started>",
              L"\"" + BundledJvm(r.run.RunName()) + L"\\bin\\javaw.exe\" -jar \"" + pkg_ +
                  L"\\archive.jar\"");
  }
  EXPECT_EQ(RunOnceValue(), L"<absent>");
}

// A Java that cannot start is reported with message 1 once what this run
// wrote out (private runtime, RunOnce value, tick folder) is gone again. The
// recorder stays registered as the installed runtime where a case does not
// replace it: a private runtime must never fall back to it.
TEST_F(WizstartRunTest, JavaThatCannotStartGivesMessageOneAfterTheCleanUp) {
  const std::wstring brokenHome = temp_ / L"BrokenJava";
  WriteBytes(brokenHome + L"\\bin\\javaw.exe", "not a program");
  const struct {
    const char* name;
    bool installedIsBroken;
    std::string runtimeList;  // empty: no private runtime
    std::string privateJavaw;  // empty: none carried
  } kCases[] = {
      // A list text of zero length (Wine cannot store a resource of zero
      // length) still counts as private: its javaw.exe does not exist.
      {"empty runtime list", false, std::string(1, '\0'), ""},
      {"private javaw.exe not a program", false, "bin\\javaw.exe\r\n", "not a program"},
      {"installed javaw.exe not a program", true, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(record_.c_str());
    if (c.installedIsBroken)
      test::RegisterJavaRuntime(HKEY_LOCAL_MACHINE, L"1.6", brokenHome.c_str());
    else
      RegisterInstalledRuntime();
    std::vector<PayloadResource> resources = {{IDR_WIZARD_ARCHIVE, "jar from the resource"}};
    if (!c.runtimeList.empty()) resources.push_back({IDR_RUNTIME_LIST, c.runtimeList});
    if (!c.privateJavaw.empty()) resources.push_back({IDR_RUNTIME_FIRST_FILE, c.privateJavaw});
    const std::set<std::wstring> ticksBefore = TickFolders();
    const std::set<std::wstring> runtimesBefore = RuntimeFolders();

    const auto message = RunToMessage(InstallLauncher(resources));
    EXPECT_EQ(message.second, kNoJavaEnglish);
    EXPECT_EQ(RuntimeFolders(), runtimesBefore) << "the private runtime stayed";
    EXPECT_EQ(RunOnceValue(), L"<absent>");
    EXPECT_EQ(TickFolders(), ticksBefore) << "the extracted wizard stayed";
    DeleteFileW((pkg_ + L"\\wizstart.exe").c_str());
  }
}

TEST_F(WizstartRunTest, ArchiveResourceGoesToATickFolderThatIsRemovedAfterwards) {
  RegisterInstalledRuntime();
  const std::wstring launcher = InstallLauncher({{IDR_WIZARD_ARCHIVE, "jar from the resource"}});
  const std::set<std::wstring> before = TickFolders();
  WizstartProcess process;
  ASSERT_TRUE(Start(process, launcher, L"", 3000));

  std::wstring tick;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        for (const std::wstring& name : TickFolders())
          if (!before.count(name) && Exists(SystemTemp() + L"\\" + name + L"\\archive.gif"))
            tick = SystemTemp() + L"\\" + name;
        return !tick.empty();
      },
      kTimeoutMs));
  EXPECT_EQ(ReadBytes(tick + L"\\archive.jar"), "jar from the resource");
  EXPECT_EQ(ReadBytes(tick + L"\\archive.gif"), ReadBytes(kSplashGif));

  DWORD exitCode = 1;
  ASSERT_TRUE(process.WaitForExit(kTimeoutMs, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  const Record record = test::ReadRecord(record_);
  EXPECT_EQ(record.count(L"commandline") ? record.at(L"commandline") : L"<not started>",
            L"\"" + kInstalledJavaw + L"\" -splash:\"" + tick + L"\\archive.gif\" -jar \"" + tick +
                L"\\archive.jar\"");
  EXPECT_EQ(record.count(L"currentdir") ? record.at(L"currentdir") : L"", pkg_);
  EXPECT_FALSE(IsExistingFolder(tick));
}

TEST_F(WizstartRunTest, CommandLineBeyondItsBufferStartsNoJavaAndGivesMessageOne) {
  RegisterInstalledRuntime();
  PutWizardBesideLauncher(true);
  WizstartProcess process;
  ASSERT_TRUE(Start(process, InstallLauncher(), std::wstring(200, L'a')));
  HWND box = process.WaitForMessageBox(kTimeoutMs);
  ASSERT_NE(box, nullptr) << "a start refused for its length was silent";
  EXPECT_EQ(test::MessageBoxText(box), kNoJavaEnglish);
  test::PressOk(box);
  DWORD exitCode = 1;
  EXPECT_TRUE(process.WaitForExit(kTimeoutMs, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_FALSE(Exists(record_)) << "Java was started with a command line beyond 259 characters";
}

}  // namespace
}  // namespace sfx
