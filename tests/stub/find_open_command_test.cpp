#include "stub/find_open_command.h"

#include <gtest/gtest.h>

#include <string>

#include "stub/read_me.h"
#include "tests/stub/extraction_test_support.h"

namespace sfx {
namespace {

using test::EnvironmentOverride;
using test::RegistryTestRoot;

constexpr wchar_t kDocument[] = L"C:\\Temp dir\\ShowReadMe.sfxdoc";

struct Case {
  const wchar_t* label;
  const wchar_t* document;
  const wchar_t* command;     // registered for ".sfxdoc"; null: no association
  const wchar_t* systemRoot;  // null: SystemRoot not set
  OpenCommand result;
  const wchar_t* program;     // null: the document itself
  const wchar_t* arguments;
};

const Case kCases[] = {
    {L"system root, unquoted %1", kDocument, L"%SystemRoot%\\system32\\NOTEPAD.EXE %1",
     L"C:\\WINDOWS", OpenCommand::kAssociated, L"C:\\WINDOWS\\system32\\NOTEPAD.EXE",
     L"\"C:\\Temp dir\\ShowReadMe.sfxdoc\""},
    {L"system root ignoring case", kDocument, L"%systemroot%\\edit.exe %1", L"D:\\OS",
     OpenCommand::kAssociated, L"D:\\OS\\edit.exe", L"\"C:\\Temp dir\\ShowReadMe.sfxdoc\""},
    {L"quoted program, quoted %1", kDocument, L"\"C:\\Program Files\\View\\view.exe\" \"%1\"",
     nullptr, OpenCommand::kAssociated, L"C:\\Program Files\\View\\view.exe",
     L" \"C:\\Temp dir\\ShowReadMe.sfxdoc\""},
    {L"/p and unquoted %1", kDocument, L"C:\\Tools\\print.exe /p %1", nullptr,
     OpenCommand::kAssociated, L"C:\\Tools\\print.exe", L"\"/p C:\\Temp dir\\ShowReadMe.sfxdoc\""},
    {L".exe found ignoring case, no parameters", kDocument, L"C:\\Tools\\VIEW.Exe", nullptr,
     OpenCommand::kAssociated, L"C:\\Tools\\VIEW.Exe", L" C:\\Temp dir\\ShowReadMe.sfxdoc"},
    {L"parameters without %1 are dropped", kDocument, L"\"C:\\v.exe\" /open", nullptr,
     OpenCommand::kAssociated, L"C:\\v.exe", L" C:\\Temp dir\\ShowReadMe.sfxdoc"},
    {L"only the first %1 is replaced", kDocument, L"C:\\v.exe %1 %1", nullptr,
     OpenCommand::kAssociated, L"C:\\v.exe", L"\"C:\\Temp dir\\ShowReadMe.sfxdoc %1\""},
    {L"system root not set", kDocument, L"%SystemRoot%\\notepad.exe %1", nullptr,
     OpenCommand::kDocumentItself, nullptr, L""},
    {L"no closing quote", kDocument, L"\"C:\\v.exe %1", nullptr, OpenCommand::kDocumentItself,
     nullptr, L""},
    {L"no .exe in an unquoted command", kDocument, L"C:\\viewer.cmd %1", nullptr,
     OpenCommand::kDocumentItself, nullptr, L""},
    {L"empty quoted program", kDocument, L"\"\" %1", nullptr, OpenCommand::kDocumentItself,
     nullptr, L""},
    {L"no association", kDocument, nullptr, nullptr, OpenCommand::kDocumentItself, nullptr, L""},
    {L"a program is started itself", L"C:\\Temp\\setup.EXE", L"C:\\v.exe %1", nullptr,
     OpenCommand::kDocumentItself, nullptr, L""},
    {L"a .bat is started itself", L"C:\\Temp\\run.Bat", L"C:\\v.exe %1", nullptr,
     OpenCommand::kDocumentItself, nullptr, L""},
    {L"no dot", L"C:\\Temp\\README", L"C:\\v.exe %1", nullptr, OpenCommand::kDocumentItself,
     nullptr, L""},
    {L"a dot in a folder name only", L"C:\\my.sfxdoc\\README", L"C:\\v.exe %1", nullptr,
     OpenCommand::kDocumentItself, nullptr, L""},
};

class FindOpenCommandTest : public testing::Test {
 protected:
  // Registers `command` as the open command of ".sfxdoc" below the test root.
  void Register(const std::wstring& command) {
    RegistryTestRoot::WriteDefault(classes_.get(), L".sfxdoc", L"SfxTest.Document");
    RegistryTestRoot::WriteDefault(classes_.get(), L"SfxTest.Document\\shell\\open\\command",
                                   command);
  }
  RegistryTestRoot classes_;
};

TEST_F(FindOpenCommandTest, SplitsTheRegisteredCommand) {
  for (const Case& c : kCases) {
    RegDeleteTreeW(classes_.get(), nullptr);
    if (c.command) Register(c.command);
    EnvironmentOverride systemRoot(L"SystemRoot", c.systemRoot);
    std::wstring path = c.document;
    std::wstring arguments = L"left over";
    EXPECT_EQ(FindOpenCommand(&path, &arguments, classes_.get()), c.result) << c.label;
    EXPECT_EQ(path, c.program ? c.program : c.document) << c.label;
    EXPECT_EQ(arguments, c.arguments) << c.label;
  }
}

TEST_F(FindOpenCommandTest, RegistryTextsBeyondTheirBuffersCountAsMissing) {
  // 130 characters and the terminator no longer fit 260 bytes: a cut command
  // could name another program.
  std::wstring command = L"C:\\" + std::wstring(120, L'a') + L".exe %1";
  ASSERT_EQ(command.size(), 130u);
  Register(command);
  std::wstring path = kDocument;
  std::wstring arguments;
  EXPECT_EQ(FindOpenCommand(&path, &arguments, classes_.get()), OpenCommand::kDocumentItself);
  EXPECT_EQ(path, kDocument);

  command.erase(3, 1);  // 129 characters fit
  Register(command);
  EXPECT_EQ(FindOpenCommand(&path, &arguments, classes_.get()), OpenCommand::kAssociated);
}

TEST_F(FindOpenCommandTest, AProgramOrArgumentsBeyond259CharactersAreNotCut) {
  const Case tooLong[] = {
      // The expanded program no longer fits.
      {L"program", kDocument, L"%SystemRoot%\\view.exe %1", nullptr, OpenCommand::kTooLong,
       nullptr, L""},
      // The document in the arguments no longer fits.
      {L"arguments", nullptr, L"C:\\view.exe \"%1\"", nullptr, OpenCommand::kTooLong, nullptr,
       L""},
  };
  const std::wstring longRoot = L"C:\\" + std::wstring(250, L'r');
  const std::wstring longDocument = L"C:\\" + std::wstring(250, L'd') + L".sfxdoc";
  for (const Case& c : tooLong) {
    Register(c.command);
    EnvironmentOverride systemRoot(L"SystemRoot", longRoot.c_str());
    const std::wstring document = c.document ? c.document : longDocument;
    std::wstring path = document;
    std::wstring arguments;
    EXPECT_EQ(FindOpenCommand(&path, &arguments, classes_.get()), OpenCommand::kTooLong)
        << c.label;
    EXPECT_EQ(path, document) << c.label;
    EXPECT_EQ(arguments, L"") << c.label;
  }
}

// An association any unelevated program of the user can plant: the user's
// own classes, which HKEY_CLASSES_ROOT merges in. The elevated stub reads
// the machine's classes only, so the planted viewer is never started; the
// extension's machine association, when there is one, still is.
TEST(ReadMeViewerTest, AnElevatedRunIgnoresAnAssociationPlantedInTheUsersClasses) {
  constexpr wchar_t kExtension[] = L"Software\\Classes\\.sfxplanted29";
  constexpr wchar_t kClass[] = L"Software\\Classes\\sfxplanted29file";
  const auto setDefault = [](HKEY root, const std::wstring& key, const wchar_t* value) {
    HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(made, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(made);
  };
  setDefault(HKEY_CURRENT_USER, kExtension, L"sfxplanted29file");
  setDefault(HKEY_CURRENT_USER, std::wstring(kClass) + L"\\shell\\open\\command",
             L"\"C:\\planted\\viewer.exe\" \"%1\"");
  const std::wstring document = L"C:\\Temp\\ShowReadMe.sfxplanted29";

  std::wstring path = document;
  std::wstring arguments;
  EXPECT_EQ(FindOpenCommand(&path, &arguments, ReadMeClassesRoot(true)), OpenCommand::kDocumentItself);
  EXPECT_EQ(path, document);
  // On Windows HKEY_CLASSES_ROOT, where the stub looked before, merges the
  // user's classes in, and the planted viewer is what opened the document
  // (Wine 8 keeps them apart). A run without elevation still looks there:
  // the user's classes are its own.
  EXPECT_EQ(ReadMeClassesRoot(false), HKEY_CLASSES_ROOT);

  RegDeleteTreeW(HKEY_CURRENT_USER, kExtension);
  RegDeleteTreeW(HKEY_CURRENT_USER, kClass);
}

}  // namespace
}  // namespace sfx
