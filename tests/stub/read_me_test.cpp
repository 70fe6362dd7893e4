// Show Read Me: the run's own read-me folder, its RunOnce command and the
// viewer's start, with the start, the clock and the registry roots replaced;
// one test goes through the real registry and start.
#include "stub/read_me.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/folder_tools.h"
#include "common/unique_handle.h"
#include "tests/stub/handoff_fakes.h"
#include "tests/support/run_once_values.h"

namespace sfx::test {
namespace {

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
    return {FakeLaunch, classes_.get(), {runOnce_.get(), {FakeTicks, FakePause}, L"test"}};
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
  const std::wstring value = RunOnceCommandOf(HKEY_LOCAL_MACHINE, kReadMeValuePrefix);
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
  EXPECT_EQ(RunOnceCommandOf(HKEY_LOCAL_MACHINE, kReadMeValuePrefix), L"<absent>");
}

}  // namespace
}  // namespace sfx::test
