// The launcher's payload steps on real files: a private runtime written out
// and removed, the wizard files placed and removed, the installed runtime
// found through the registry. Resources come from program copies that carry
// them; a test folder stands in for the system's temporary folder and a key
// of the test's own for HKEY_LOCAL_MACHINE.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/folder_tools.h"
#include "common/unique_handle.h"
#include "launcher/installed_runtime.h"
#include "launcher/own_folder.h"
#include "launcher/private_runtime.h"
#include "launcher/resource.h"
#include "launcher/runtime_list.h"
#include "launcher/wizard_files.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/support/acl_text.h"
#include "tests/support/test_support.h"
#include "tests/support/wine_support.h"

namespace sfx {
namespace {

using test::Exists;
using test::ReadBytes;
using test::ResourceModule;
using test::TempFolder;
using test::WriteBytes;

const std::wstring kRecorderExe = test::HostPath(SFX_RECORDER_EXE);  // no splash image
const std::wstring kWizstartExe = test::HostPath(SFX_WIZSTART_EXE);  // with its splash image
const std::wstring kSplashGif = test::HostPath(SFX_SPLASH_GIF);
const std::wstring kRun = L"1234-01DB0000AAAA0000";  // the run's name the tests give

class PayloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(systemTemp_.c_str(), nullptr)); }

  // A copy of `base` carrying `resources`, opened for its resources.
  std::unique_ptr<ResourceModule> Program(const std::wstring& base,
                                          const std::vector<PayloadResource>& resources) {
    const std::wstring path = temp_ / (L"program" + std::to_wstring(++copies_) + L".exe");
    EXPECT_TRUE(test::MakePayloadCopy(base, path, resources)) << GetLastError();
    auto module = std::make_unique<ResourceModule>(path);
    EXPECT_NE(module->get(), nullptr);
    return module;
  }

  TempFolder temp_;
  const std::wstring systemTemp_ = temp_ / L"SystemTemp";  // stands in for %SystemRoot%\Temp
  const std::wstring home_ = systemTemp_ + L"\\BundledJVM-" + kRun;
  int copies_ = 0;
};

TEST_F(PayloadTest, PrivateRuntimeLineNGetsResource2001PlusNAndUnsafeLinesWriteNothing) {
  auto program = Program(kRecorderExe,
                         {{IDR_RUNTIME_LIST,
                           "bin\\javaw.exe\r\n"
                           "lib\\rt.jar\r\n"
                           "..\\escape.txt\r\n"
                           "\r\n"
                           "lib\\missing.txt\r\n"
                           "lib\\caf\xE9.txt"},  // the last line without CR LF
                          {2001, "javaw"},
                          {2002, "rt"},
                          {2003, "escape"},
                          {2004, "for the empty line"},
                          {2006, "cafe"}});
  std::wstring home;
  ASSERT_EQ(ExtractPrivateRuntime(program->get(), systemTemp_, kRun, &home), PrivateRuntime::kExtracted);
  EXPECT_EQ(home, home_);
  EXPECT_EQ(ReadBytes(home_ + L"\\bin\\javaw.exe"), "javaw");
  EXPECT_EQ(ReadBytes(home_ + L"\\lib\\rt.jar"), "rt");
  EXPECT_FALSE(Exists(systemTemp_ + L"\\escape.txt"));
  EXPECT_FALSE(Exists(home_ + L"\\lib\\missing.txt"));
  EXPECT_EQ(ReadBytes(home_ + L"\\lib\\caf\u00E9.txt"), "cafe");
  EXPECT_FALSE(Exists(home_ + L"\\for the empty line"));
}

// Runtime folders of other runs, of an earlier version's fixed name, or of
// whoever planted one: each run writes into a folder of its own name and
// touches no other.
TEST_F(PayloadTest, EachRunWritesItsRuntimeIntoAFolderOfItsOwn) {
  WriteBytes(systemTemp_ + L"\\BundledJVM\\bin\\javaw.exe", "another run's");
  auto program = Program(kRecorderExe, {{IDR_RUNTIME_LIST, "bin\\javaw.exe\r\n"}, {2001, "javaw"}});
  std::wstring first, second;
  ASSERT_EQ(ExtractPrivateRuntime(program->get(), systemTemp_, L"1-A", &first), PrivateRuntime::kExtracted);
  ASSERT_EQ(ExtractPrivateRuntime(program->get(), systemTemp_, L"2-B", &second), PrivateRuntime::kExtracted);
  EXPECT_EQ(first, systemTemp_ + L"\\BundledJVM-1-A");
  EXPECT_EQ(second, systemTemp_ + L"\\BundledJVM-2-B");
  EXPECT_EQ(ReadBytes(first + L"\\bin\\javaw.exe"), "javaw");
  EXPECT_EQ(ReadBytes(second + L"\\bin\\javaw.exe"), "javaw");
  EXPECT_EQ(ReadBytes(systemTemp_ + L"\\BundledJVM\\bin\\javaw.exe"), "another run's");

  // The same name taken already: refused, and what stands there stays.
  std::wstring home = L"unchanged";
  EXPECT_EQ(ExtractPrivateRuntime(program->get(), systemTemp_, L"1-A", &home), PrivateRuntime::kRefused);
  EXPECT_EQ(home, L"unchanged");
  EXPECT_EQ(ReadBytes(first + L"\\bin\\javaw.exe"), "javaw");
}

TEST_F(PayloadTest, ListPresenceDecidesForThePrivateRuntimeWhateverItHolds) {
  static const struct {
    const char* name;
    std::vector<PayloadResource> resources;
    PrivateRuntime expected;
  } kCases[] = {
      {"no list", {{IDR_WIZARD_ARCHIVE, "jar"}}, PrivateRuntime::kAbsent},
      // Wine cannot store a resource of zero length; a text of zero length is the same case.
      {"list of zero length", {{IDR_RUNTIME_LIST, std::string(1, '\0')}}, PrivateRuntime::kExtracted},
      {"list beyond the buffer", {{IDR_RUNTIME_LIST, std::string(kRuntimeListBytes + 1, 'a')}},
       PrivateRuntime::kRefused},
  };
  for (const auto& c : kCases) {
    auto program = Program(kRecorderExe, c.resources);
    std::wstring home = L"unchanged";
    EXPECT_EQ(ExtractPrivateRuntime(program->get(), systemTemp_, kRun, &home), c.expected) << c.name;
    EXPECT_EQ(home, c.expected == PrivateRuntime::kExtracted ? home_ : L"unchanged") << c.name;
    // A runtime is only ever started from a folder of this run, even an empty one.
    EXPECT_EQ(IsExistingFolder(home_), c.expected == PrivateRuntime::kExtracted) << c.name;
    RemoveDirectoryW(home_.c_str());
  }
}

TEST_F(PayloadTest, WizardFilesComeFromTheLauncherFolderOrAreWrittenToTheTickFolder) {
  const std::wstring launcher = temp_ / L"Pkg";
  const std::string splash = ReadBytes(kSplashGif);
  WriteBytes(launcher + L"\\archive.gif", "the package's own image");
  const std::wstring tick = systemTemp_ + L"\\-12";

  {  // no archive resource: both files beside the launcher, nothing written
    auto program = Program(kWizstartExe, {});
    WizardFiles files = PlaceWizardFiles(program->get(), launcher, systemTemp_, L"-12");
    EXPECT_EQ(files.archive, launcher + L"\\archive.jar");
    EXPECT_EQ(files.splash, launcher + L"\\archive.gif");
    EXPECT_TRUE(files.extractionFolder.empty());
    RemoveWizardFiles(files);
    EXPECT_FALSE(IsExistingFolder(tick));
  }
  {  // archive resource and splash image: both written to the tick folder
    auto program = Program(kWizstartExe, {{IDR_WIZARD_ARCHIVE, "jar"}});
    WizardFiles files = PlaceWizardFiles(program->get(), launcher, systemTemp_, L"-12");
    EXPECT_EQ(files.archive, tick + L"\\archive.jar");
    EXPECT_EQ(files.splash, tick + L"\\archive.gif");
    EXPECT_EQ(ReadBytes(files.archive), "jar");
    EXPECT_EQ(ReadBytes(files.splash), splash);
    RemoveWizardFiles(files);
    EXPECT_FALSE(IsExistingFolder(tick));
  }
  {  // archive resource without a splash image: the launcher's image is used, never deleted
    auto program = Program(kRecorderExe, {{IDR_WIZARD_ARCHIVE, "jar"}});
    WizardFiles files = PlaceWizardFiles(program->get(), launcher, systemTemp_, L"-12");
    EXPECT_EQ(files.archive, tick + L"\\archive.jar");
    EXPECT_EQ(files.splash, launcher + L"\\archive.gif");
    RemoveWizardFiles(files);
    EXPECT_FALSE(IsExistingFolder(tick));
    EXPECT_EQ(ReadBytes(launcher + L"\\archive.gif"), "the package's own image");
  }
}

// Every file and folder below `root` (relative names), with each file's content.
std::map<std::wstring, std::string> TreeOf(const std::wstring& root) {
  std::map<std::wstring, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::wstring name = item.path().wstring().substr(root.size());
    tree[name] = item.is_directory() ? "<folder>" : ReadBytes(item.path().wstring());
  }
  return tree;
}

// Another user's folder, file or link in the write-out place: nothing is made
// there, and nothing of theirs is removed; whatever a link points to stays
// untouched.
TEST_F(PayloadTest, OwnFolderIsNeverMadeWhereSomethingStands) {
  const std::wstring place = systemTemp_ + L"\\Place";
  const std::wstring outside = temp_ / L"Outside";
  WriteBytes(outside + L"\\bin\\javaw.exe", "another user's program");
  const auto outsideBefore = TreeOf(outside);
  enum Planted { kNothing, kFolder, kReadOnlyFile, kLinkToFiles };
  const struct {
    const char* name;
    Planted planted;
    bool made;
  } kCases[] = {
      {"nothing", kNothing, true},
      {"a folder with a read-only program", kFolder, false},
      {"a read-only file", kReadOnlyFile, false},
      {"a link to a folder holding files", kLinkToFiles, false},
  };
  for (const auto& c : kCases) {
    switch (c.planted) {
      case kNothing:
        break;
      case kFolder:
        WriteBytes(place + L"\\bin\\javaw.exe", "planted");
        WriteBytes(place + L"\\other.txt", "planted");
        SetFileAttributesW((place + L"\\bin\\javaw.exe").c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case kReadOnlyFile:
        WriteBytes(place, "planted");
        SetFileAttributesW(place.c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case kLinkToFiles:
        if (!test::PlantUnixLink(place, outside)) GTEST_SKIP() << "no Unix links here";
        break;
    }
    const DWORD attributesBefore = GetFileAttributesW(place.c_str());
    const auto treeBefore = c.planted == kFolder ? TreeOf(place) : decltype(TreeOf(place))();
    HeldTree tree;
    EXPECT_EQ(CreateOwnFolder(place, &tree), c.made) << c.name;
    if (c.made) {
      EXPECT_EQ(GetFileAttributesW(place.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << c.name;
      EXPECT_TRUE(TreeOf(place).empty()) << c.name;
    } else {
      EXPECT_EQ(GetFileAttributesW(place.c_str()), attributesBefore) << c.name;
      if (c.planted == kFolder) {
        EXPECT_EQ(TreeOf(place), treeBefore) << c.name;
      }
      if (c.planted == kReadOnlyFile) {
        EXPECT_EQ(ReadBytes(place), "planted") << c.name;
      }
    }
    EXPECT_EQ(TreeOf(outside), outsideBefore) << c.name;
    tree.held.reset();
    test::RemoveUnixLink(place);
    SetFileAttributesW(place.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((place + L"\\bin\\javaw.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(place);
  }
}

// The ACL of the write-out folders, as the system reads its text (Wine does
// not keep a folder's ACL, so it is checked here rather than on the folder):
// protected from the shared parent, administrators and SYSTEM full control,
// users read and execute only, all passed on to what is made inside.
TEST(OwnFolderAcl, AdministratorsAndSystemFullUsersReadAndExecuteNothingInherited) {
  const test::ParsedAcl acl = test::ParseAclText(WorkFolderSecurity().c_str());
  ASSERT_TRUE(acl.parsed);
  EXPECT_TRUE(acl.isProtected);
  const struct {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK mask;
  } kEntries[] = {
      {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
      {WinLocalSystemSid, FILE_ALL_ACCESS},
      {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE},
  };
  ASSERT_EQ(acl.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(acl.entries[i].type, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(acl.entries[i].flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    EXPECT_EQ(acl.entries[i].mask, kEntries[i].mask) << i;
    EXPECT_EQ(acl.entries[i].sid, test::AccountSid(kEntries[i].who)) << i;
  }
}

// A link planted in either write-out place: nothing is written through it and
// the flow gets a refusal (message 1) instead of a runtime or wizard files.
TEST_F(PayloadTest, PlantedLinkRefusesTheRuntimeAndTheWizardFiles) {
  const std::wstring outside = temp_ / L"Outside";
  WriteBytes(outside + L"\\bin\\javaw.exe", "another user's program");
  const auto outsideBefore = TreeOf(outside);
  const std::wstring tick = systemTemp_ + L"\\-12";
  if (!test::PlantUnixLink(home_, outside) || !test::PlantUnixLink(tick, outside))
    GTEST_SKIP() << "no Unix links here";

  auto runtime = Program(kRecorderExe, {{IDR_RUNTIME_LIST, "bin\\javaw.exe\r\n"}, {2001, "javaw"}});
  std::wstring home = L"unchanged";
  EXPECT_EQ(ExtractPrivateRuntime(runtime->get(), systemTemp_, kRun, &home), PrivateRuntime::kRefused);
  EXPECT_EQ(home, L"unchanged");

  auto wizard = Program(kWizstartExe, {{IDR_WIZARD_ARCHIVE, "jar"}});
  const WizardFiles files = PlaceWizardFiles(wizard->get(), temp_ / L"Pkg", systemTemp_, L"-12");
  EXPECT_TRUE(files.refused);
  EXPECT_FALSE(files.archiveWritten || files.splashWritten || files.folderMade);
  RemoveWizardFiles(files);
  test::RemoveUnixLink(home_);
  test::RemoveUnixLink(tick);

  EXPECT_EQ(TreeOf(outside), outsideBefore);
}

// The Java key below a key of the test's own instead of HKEY_LOCAL_MACHINE.
class InstalledRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    root_.reset(key);
    WriteBytes(javaHome_ + L"\\bin\\javaw.exe", "javaw");
  }
  void TearDown() override {
    root_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
  }

  static constexpr const wchar_t* kRoot = L"Software\\SfxLauncherTest";
  UniqueRegKey root_;
  TempFolder temp_;
  const std::wstring javaHome_ = temp_ / L"jre1.6.0_07";
};

TEST_F(InstalledRuntimeTest, CurrentVersionNamesTheHomeWhoseJavawMustExist) {
  const std::wstring version49(49, L'9');
  const std::wstring noJavaw = temp_ / L"empty";
  const struct {
    const char* name;
    std::wstring version;
    const wchar_t* javaHome;  // null: no JavaHome value
    bool found;
  } kCases[] = {
      {"version 1.6", L"1.6", javaHome_.c_str(), true},
      {"version of 49 characters", version49, javaHome_.c_str(), true},
      {"version of 50 characters", version49 + L"9", javaHome_.c_str(), false},
      {"empty version", L"", javaHome_.c_str(), false},
      {"no JavaHome", L"1.6", nullptr, false},
      {"JavaHome without javaw.exe", L"1.6", noJavaw.c_str(), false},
  };
  std::wstring home;
  EXPECT_FALSE(FindInstalledRuntime(root_.get(), &home)) << "no key at all";
  for (const auto& c : kCases) {
    RegDeleteTreeW(root_.get(), L"SOFTWARE");
    test::RegisterJavaRuntime(root_.get(), c.version, c.javaHome);
    home = L"unchanged";
    EXPECT_EQ(FindInstalledRuntime(root_.get(), &home), c.found) << c.name;
    EXPECT_EQ(home, c.found ? javaHome_ : L"unchanged") << c.name;
  }
}

}  // namespace
}  // namespace sfx
