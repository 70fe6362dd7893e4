// sfxstub end to end: packages made from the built stub are run as child
// processes and driven through their windows, as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/resource_bytes.h"
#include "common/unique_handle.h"
#include "common/text.h"
#include "stub/resource.h"
#include "tests/stub/stub_run_support.h"
#include "tests/support/environment_override.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::RawEntry;
using test::StubPackage;
using test::TempFolder;
using test::WindowText;

constexpr DWORD kTimeoutMs = 20000;
const wchar_t kDamaged[] =
    L"The installer package is incomplete or damaged. If you downloaded it from the Internet, "
    L"please download it again.";

RawEntry Entry(const std::wstring& name, std::string data = "data") {
  return RawEntry{test::U16(name), std::move(data), false};
}

// The application name travels in the entry's name, not in its data: "Acme Suite1.10" becomes an
// empty entry "Acme Suite1.10.AppNameFile".
RawEntry AppName(const std::wstring& name) { return Entry(name + L".AppNameFile", ""); }

// A unique product name per run, so that default folders never meet.
std::wstring Unique(const wchar_t* stem) {
  // The process id keeps runs at the same moment apart, the last five digits of the tick count
  // runs one after another: id 1234 at tick 5678901 appends "123478901".
  return stem + std::to_wstring(GetCurrentProcessId()) + std::to_wstring(GetTickCount() % 100000);
}

// Packages in a temporary folder. A stub still running when a check failed
// is killed by its StubProcess's destructor.
class StubRunTest : public ::testing::Test {
 protected:
  std::wstring Package(const wchar_t* name, const StubPackage& package) {
    std::wstring path = folder_ / name;
    test::WriteStubPackage(path, package);
    return path;
  }
  // A plain expectation: after a timeout the test goes on to its remaining checks.
  void ExpectExit(test::StubProcess& process) {
    EXPECT_TRUE(process.WaitForExit(kTimeoutMs)) << "the stub did not end";
  }
  // A message box's text and caption, pressed OK afterwards.
  void ExpectMessage(DWORD processId, const std::wstring& text, const std::wstring& caption) {
    HWND box = test::WaitForWindow([processId]() { return test::FindMessageBox(processId); },
                                   kTimeoutMs);
    // ASSERT leaves only this helper, so the calling test still runs its next steps after a
    // missing box.
    ASSERT_NE(box, nullptr) << "no message box: " << text;
    EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), text);
    EXPECT_EQ(WindowText(box), caption);
    test::PressButton(box, IDOK);
    // The condition is turned round: it yields the handle only once the box is gone, which ends
    // the wait. Without it, a following ExpectMessage could find this same box again and compare
    // it with the next text.
    test::WaitForWindow([box]() { return IsWindow(box) ? nullptr : box; }, kTimeoutMs);
  }

  // The fixture outlives the locals of a test body, so a StubProcess there is destroyed, and its
  // stub ended, before this folder is.
  TempFolder folder_;
};

TEST_F(StubRunTest, PackageCheck) {
  // The values after the entries are splash, changeStubByte and cutBytes. A cut archive is damaged
  // in any case. A changed stub byte counts only in a package with a splash, and there an entry
  // SETUP.QX lifts the check, but not one in a subfolder.
  const struct {
    const wchar_t* file;
    StubPackage package;
    bool damaged;
  } kCases[] = {
      {L"cut.exe", {{Entry(L"ShowReadMe.txt"), Entry(L"setup.exe")}, false, false, 30}, true},
      {L"splash_changed.exe", {{Entry(L"ShowReadMe.txt"), Entry(L"setup.exe")}, true, true}, true},
      {L"splash_changed_qx.exe",
       {{Entry(L"ShowReadMe.txt"), Entry(L"setup.exe"), Entry(L"SETUP.QX")}, true, true}, false},
      {L"splash_changed_sub_qx.exe",
       {{Entry(L"ShowReadMe.txt"), Entry(L"setup.exe"), Entry(L"sub\\setup.QX")}, true, true},
       true},
      {L"changed.exe", {{Entry(L"ShowReadMe.txt"), Entry(L"setup.exe")}, false, true}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.file);
    test::StubProcess process;
    ASSERT_TRUE(process.Start(Package(c.file, c.package)));
    const DWORD id = process.id();
    // Waits for whichever window comes first, so that a wrong outcome shows up at once in the
    // comparison below instead of as a timeout.
    HWND window = test::WaitForWindow(
        [id]() -> HWND {
          HWND box = test::FindMessageBox(id);
          return box ? box : test::FindUnpackDialog(id);
        },
        kTimeoutMs);
    ASSERT_NE(window, nullptr);
    // Only the message box has an item 0xFFFF here, so the item tells which of the two windows was
    // found.
    const bool messageShown = GetDlgItem(window, 0xFFFF) != nullptr;
    EXPECT_EQ(messageShown, c.damaged);
    if (messageShown) {
      EXPECT_EQ(WindowText(GetDlgItem(window, 0xFFFF)), kDamaged);
      EXPECT_EQ(WindowText(window), L"");  // the title is emptied first
      EXPECT_EQ(test::DialogWindowsOf(id).size(), 1u) << "the splash is hidden";
      test::PressButton(window, IDOK);
    } else {
      test::PressButton(window, IDCANCEL);
    }
    ExpectExit(process);
    // Holds for both ways out: neither OK on the message nor Cancel in the dialog may leave this
    // folder behind.
    EXPECT_FALSE(test::Exists(test::LongTempFolder() + L"\\Corvanta 12"));
  }
}

// What the dialog must show in one user-interface language. The caption alone decides whether the
// fields after it are compared, so a row that sets it must fill them all: a null pointer cannot be
// compared with a std::wstring.
struct DialogTexts {
  LANGID language;
  const wchar_t* name;  // display name
  const wchar_t* welcome;
  const wchar_t* caption = nullptr;  // null: only the welcome line is compared
  const wchar_t* description = nullptr;
  const wchar_t* folderLabel = nullptr;
  const wchar_t* browse = nullptr;
  const wchar_t* requiredLabel = nullptr;
  const wchar_t* freeLabel = nullptr;
  const wchar_t* megabytes = nullptr;  // strings 8 and 9, with "%1"
  const wchar_t* three = nullptr;      // 3 MiB and 0 MiB with the locale's decimal separator
  const wchar_t* zero = nullptr;
  const wchar_t* deleteAfter = nullptr;
  const wchar_t* showReadMe = nullptr;
  const wchar_t* cancel = nullptr;
  const wchar_t* extract = nullptr;
};

// The expected texts in the table spell this name out again, so a change here has to be made in
// each of them too.
const wchar_t kLongName[] = L"Acme Enterprise Integration Platform Server Edition for Distributed Data Centres";

const DialogTexts kDialogs[] = {
    {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"Acme Suite", L"Welcome to Acme Suite Installation Package",
     L"Acme Suite Installation Package",
     L"Installer files will be unpacked to a temporary location on your hard drive before "
     L"Installation Wizard starts.\nClick \"Extract\" to unpack Acme Suite Installer to this folder, "
     L"or click \"Browse\" to unpack to a different folder.",
     L"Folder:", L"Browse...", L"Required free disk space:", L"Current free disk space:", L"%1 MB", L"3.0", L"0.0",
     L"Delete temporary files after installation", L"Show Read Me", L"Cancel", L"Extract"},
    {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), kLongName,
     L"Willkommen beim Installationspaket f\u00fcr\nAcme Enterprise Integration Platform Server Edition for Distributed Data Centres",
     L"Installationspaket f\u00fcr Acme Enterprise Integration Platform Server Edition for Distributed Data Centres",
     L"Vor dem Start des Installationsassistenten werden die Installationsdateien an einen "
     L"tempor\u00e4ren Speicherort auf Ihrer Festplatte entpackt.\nKlicken Sie auf \"Entpacken\", um das "
     L"Installationsprogramm von Acme Enterprise Integration Platform Server Edition for Distributed Data Centres in diesen "
     L"Ordner zu entpacken, oder auf \"Durchsuchen\", um es in einen anderen Ordner zu entpacken.",
     L"Ordner:", L"Durchsuchen...", L"Ben\u00f6tigter freier Speicherplatz:",
     L"Derzeit freier Speicherplatz:", L"%1 MB", L"3,0", L"0,0", L"Tempor\u00e4re Dateien nach der Installation l\u00f6schen",
     L"Liesmich anzeigen", L"Abbrechen", L"Entpacken"},
    // Only the welcome line is compared in the other languages. Spain's and Hong
    // Kong's users find the neutral Spanish and the traditional Chinese table.
    {MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), kLongName,
     L"Bienvenido al paquete de instalaci\u00f3n de\nAcme Enterprise Integration Platform Server Edition for Distributed Data Centres"},
    // Chinese breaks right before the name.
    {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), kLongName,
     L"\u6b22\u8fce\u4f7f\u7528\nAcme Enterprise Integration Platform Server Edition for Distributed Data Centres \u5b89\u88c5\u5305"},
    {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_HONGKONG), kLongName,
     L"\u6b61\u8fce\u4f7f\u7528\nAcme Enterprise Integration Platform Server Edition for Distributed Data Centres \u5b89\u88dd\u5957\u4ef6"},
};

// Works on a copy, so the table's text stays as it is: "%1 MB" with "3,0" gives "3,0 MB".
std::wstring Filled(const wchar_t* text, const std::wstring& value) {
  std::wstring result = text;
  ReplaceAll(result, L"%1", value);
  return result;
}

// The stub runs in this process's user-interface language, which Wine takes
// from LC_ALL of the environment the test starts in: the tests'
// CMakeLists.txt runs this test in English, German, Spanish and Chinese. English has a
// short name (one line), the others a long one (broken before the name).
TEST_F(StubRunTest, InteractiveDialogTexts) {
  // The child inherits this process's environment, so the language read here is also the one the
  // stub starts in.
  const LANGID language = GetUserDefaultUILanguage();
  const DialogTexts* row = nullptr;
  for (const DialogTexts& d : kDialogs)
    if (d.language == language) row = &d;
  ASSERT_NE(row, nullptr) << "run with LC_ALL=en_US, de_DE, es_ES, zh_CN or zh_HK.UTF-8, not "
                          << language;
  {
    const DialogTexts& d = *row;
    // The version belongs to the folder name but not to the displayed name: a package named "Acme
    // Suite1.10" proposes a folder of that name and welcomes the user to "Acme Suite".
    const std::wstring appName = std::wstring(d.name) + L"1.10";
    const std::wstring defaultFolder = test::LongTempFolder() + L"\\" + appName;
    // 3 MiB and a bit in the regular entries; the read-me does not count.
    const std::wstring path =
        Package(L"texts.exe", {{Entry(L"ShowReadMe.txt", std::string(5000000, 'r')),
                                Entry(L"setup.exe", std::string(3 * 1048576 + 10, 's')),
                                AppName(appName)}});
    test::StubProcess process;
    ASSERT_TRUE(process.Start(path));
    const DWORD id = process.id();
    HWND dialog = test::WaitForWindow([id]() { return test::FindUnpackDialog(id); }, kTimeoutMs);
    ASSERT_NE(dialog, nullptr);
    // Reads the control anew at each call, so the same lambda serves for the checks after the
    // folder text has changed.
    auto text = [dialog](int item) { return WindowText(GetDlgItem(dialog, item)); };

    EXPECT_EQ(text(IDC_WELCOME_TITLE), d.welcome);
    EXPECT_EQ(text(IDC_FOLDER), defaultFolder);
    if (d.caption) {
      EXPECT_EQ(WindowText(dialog), d.caption);
      EXPECT_EQ(text(IDC_DESCRIPTION), d.description);
      EXPECT_EQ(text(IDC_FOLDER_LABEL), d.folderLabel);
      EXPECT_EQ(text(IDC_BROWSE), d.browse);
      EXPECT_EQ(text(IDC_REQUIRED_LABEL), d.requiredLabel);
      EXPECT_EQ(text(IDC_FREE_LABEL), d.freeLabel);
      // setup.exe has 3 * 1048576 + 10 = 3145738 bytes, shown as 3.0. With the 5000000 bytes of
      // the read-me the sum would be 8145738 bytes, more than 7 MB, so counting it by mistake
      // could not go unnoticed.
      EXPECT_EQ(text(IDC_REQUIRED_SPACE), Filled(d.megabytes, d.three));
      // The real free space depends on the machine, so the test can only ask that it is not the
      // zero text.
      EXPECT_NE(text(IDC_FREE_SPACE), Filled(d.megabytes, d.zero));
      EXPECT_EQ(text(IDC_DELETE_AFTER), d.deleteAfter);
      EXPECT_EQ(text(IDC_SHOW_README), d.showReadMe);
      EXPECT_EQ(text(IDCANCEL), d.cancel);
      EXPECT_EQ(text(IDOK), d.extract);
      // BM_GETCHECK passes no pointers, so it can be sent to a control of another process as it
      // stands.
      EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_DELETE_AFTER), BM_GETCHECK, 0, 0), BST_CHECKED);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));

      // The free space follows the folder text; a bare "C:" has none.
      test::SetText(GetDlgItem(dialog, IDC_FOLDER), L"C:");
      EXPECT_EQ(text(IDC_FREE_SPACE), Filled(d.megabytes, d.zero));
      // With 0.0 MB free against 3.0 MB required, Extract must be off.
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
      test::SetText(GetDlgItem(dialog, IDC_FOLDER), L"C:\\");
      // Needs a drive C: with room for the 3 MiB on the machine that runs the test.
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
      EXPECT_EQ(text(IDC_REQUIRED_SPACE), Filled(d.megabytes, d.three)) << "not recomputed";
    }
    test::PressButton(dialog, IDCANCEL);
    ExpectExit(process);
    EXPECT_FALSE(test::Exists(defaultFolder)) << "Cancel writes nothing";
  }
}

// The stub writes RunOnce values under HKEY_LOCAL_MACHINE and starts the
// launcher, which requires administrator rights: unelevated, that start
// fails with ERROR_ELEVATION_REQUIRED.
TEST(StubProgramTest, ManifestAsksForAdministratorRights) {
  // Loaded as a data file, the program is only mapped for its resources: none of its code runs and
  // no elevation is needed to look at it.
  UniqueModule program(LoadLibraryExW(test::HostPath(SFX_STUB_EXE).c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(program.valid());
  ResourceBytes manifest;
  ASSERT_TRUE(FindResourceBytes(program.get(), RT_MANIFEST,
                                CREATEPROCESS_MANIFEST_RESOURCE_ID, &manifest));
  // The resource is a run of bytes with a length and need not end in a null, so the size is passed
  // along.
  const std::string text(static_cast<const char*>(manifest.data), manifest.size);
  // The searched text stops after the level, so further attributes of the element do not matter.
  EXPECT_NE(text.find("<requestedExecutionLevel level=\"requireAdministrator\""), std::string::npos)
      << text;
  EXPECT_EQ(text.find("asInvoker"), std::string::npos);
}

TEST_F(StubRunTest, RecordsItselfWithTheCompatibilityAssistant) {
  wchar_t version[32] = {};
  // RegGetValueW counts bytes, not characters, and overwrites this with the size it found, which
  // is why it is set again before the second call.
  DWORD bytes = sizeof(version);
  RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion",
               L"CurrentVersion", RRF_RT_REG_SZ, nullptr, version, &bytes);
  // A comparison of text, not of numbers: "5.1" sorts before "6.0" and is skipped, "6.3" sorts
  // after it and runs. If the value could not be read, the buffer is still empty, sorts first and
  // skips the test as well.
  if (std::wstring(version) < L"6.0") GTEST_SKIP() << "system reports " << version;

  // The 30 missing bytes make the stub refuse the package, so this also shows that the record is
  // made for a package that never gets as far as unpacking.
  const std::wstring path = Package(L"record.exe", {{Entry(L"data.txt")}, false, false, 30});
  test::StubProcess process;
  ASSERT_TRUE(process.Start(path));
  const DWORD id = process.id();
  HWND box = test::WaitForWindow([id]() { return test::FindMessageBox(id); },
                                 kTimeoutMs);  // damaged: it ends after OK
  ASSERT_NE(box, nullptr);
  test::PressButton(box, IDOK);
  ExpectExit(process);

  DWORD value = 0;
  bytes = sizeof(value);
  // The value's name is the full path of the package that was run. The type flag makes the call
  // fail for anything but a DWORD.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                         L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
                         L"Compatibility Assistant\\Persisted",
                         path.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
}

// The recorder as the package's setup program writes its record here.
class RecordFile {
 public:
  // The variable is set in this process and reaches the recorder by inheritance, through the stub.
  // The object must therefore exist before the package is started.
  explicit RecordFile(std::wstring path) : path_(std::move(path)) {
    SetEnvironmentVariableW(L"SFX_RECORD_FILE", path_.c_str());
  }
  // Removes the variable, so that packages started by later tests do not inherit this path.
  ~RecordFile() { SetEnvironmentVariableW(L"SFX_RECORD_FILE", nullptr); }
  // The value of `key` in the record; empty when there is none.
  std::wstring Value(const std::wstring& key) const {
    // The file is read again at each call, and a missing file counts as an empty record. An empty
    // result can thus mean that the setup program never ran.
    const std::string bytes = test::Exists(path_) ? test::ReadBytes(path_) : std::string();
    const std::wstring text = Utf8ToWide(bytes.data(), bytes.size());
    const std::wstring prefix = key + L"=";
    // Lines may end in CR, LF or both; CR LF merely yields an empty line in between, which cannot
    // match. In "a=1\r\nb=2" the key "b" is tried at 0, at 4 (the LF) and at 5, where it matches
    // and gives "2".
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find_first_of(L"\r\n", start);
      if (end == std::wstring::npos) end = text.size();
      // Compared at the start of a line and with the "=", so "dir" does not match a line
      // "currentdir=...".
      if (text.compare(start, prefix.size(), prefix) == 0)
        return text.substr(start + prefix.size(), end - start - prefix.size());
      // On a last line without a line break, end is the text's size, so start passes it and the
      // loop ends.
      start = end + 1;
    }
    return {};
  }

 private:
  std::wstring path_;
};

// A folder that exists already is not filled directly: the files go into a subfolder named after
// the product, without the version that a default folder carries.
TEST_F(StubRunTest, ExtractIntoAnExistingFolderMakesASubfolder) {
  RecordFile record(folder_ / L"record.txt");
  const std::wstring target = folder_ / L"existing";
  ASSERT_TRUE(MakeFolder(target));
  const std::wstring path =
      Package(L"extract.exe", {{Entry(L"ShowReadMe.txt"), Entry(L"setup.exe", test::RecorderImage()),
                                Entry(L"data\\payload.bin", "payload"), AppName(L"Acme Suite1.10")}});
  test::StubProcess process;
  ASSERT_TRUE(process.Start(path));
  const DWORD id = process.id();
  HWND dialog = test::WaitForWindow([id]() { return test::FindUnpackDialog(id); }, kTimeoutMs);
  ASSERT_NE(dialog, nullptr);
  test::SetText(GetDlgItem(dialog, IDC_FOLDER), target);
  // Keep the files.
  SendMessageW(GetDlgItem(dialog, IDC_DELETE_AFTER), BM_SETCHECK, BST_UNCHECKED, 0);
  test::PressButton(dialog, IDOK);
  ExpectExit(process);

  const std::wstring unpacked = target + L"\\Acme Suite";
  // Proves two things at once: that the setup program ran, and that it was started in the folder
  // it was unpacked to.
  EXPECT_EQ(record.Value(L"currentdir"), unpacked);
  EXPECT_EQ(test::ReadBytes(unpacked + L"\\data\\payload.bin"), "payload");
  EXPECT_FALSE(test::Exists(unpacked + L"\\ShowReadMe.txt"));
}

// The package has no ShowReadMe.txt, unlike those of the tests that expect the unpack dialog, and
// so it starts by itself.
TEST_F(StubRunTest, AutomaticStartUnpacksWithoutTheDialog) {
  RecordFile record(folder_ / L"record.txt");
  const std::wstring appName = Unique(L"Auto") + L"1.10";
  const std::wstring defaultFolder = test::LongTempFolder() + L"\\" + appName;
  const std::wstring path = Package(
      L"automatic.exe",
      {{Entry(L"setup.exe", test::RecorderImage()), Entry(L"data.txt", "data"), AppName(appName)}});
  test::StubProcess process;
  ASSERT_TRUE(process.Start(path));
  bool dialogSeen = false;
  // WaitForExit(20) is both the end condition and the pause between two looks, so a dialog that
  // lived for less than about 20 ms could be missed.
  for (DWORD start = GetTickCount(); !process.WaitForExit(20);) {
    // Not even made hidden: only the progress window is created.
    dialogSeen |= test::FindUnpackDialog(process.id(), true) != nullptr;
    // The unsigned difference stays right even when the tick count wraps to 0 during the wait.
    ASSERT_LT(GetTickCount() - start, kTimeoutMs) << "the stub did not end";
  }
  EXPECT_FALSE(dialogSeen);
  EXPECT_EQ(record.Value(L"currentdir"), defaultFolder);
  EXPECT_FALSE(test::Exists(defaultFolder)) << "removed after the setup program ended";
}

TEST_F(StubRunTest, AutomaticStartRefusals) {
  // Regular entries of 0 bytes: message 16 says 0.0 MB are required.
  {
    const std::wstring name = Unique(L"Empty");
    const std::wstring folder = test::LongTempFolder() + L"\\" + name + L"1.10";
    test::StubProcess process;
    ASSERT_TRUE(process.Start(
        Package(L"empty.exe", {{Entry(L"setup.exe", ""), AppName(name + L"1.10")}})));
    // The message names the product without its version, while the folder in it keeps the version.
    ExpectMessage(process.id(),
                  name + L" software installation cannot be completed because of the limited hard "
                         L"disk space in\n\"" + folder + L"\" folder.\n0.0 MB is required.",
                  L"Unpacking " + name + L" Installer");
    ExpectExit(process);
  }
  // A default folder that cannot be created, below a TMP that no folder can
  // be named (an application name that is no folder name gives way to the
  // product name instead): messages 15 and 19.
  {
    const std::wstring name = Unique(L"BadPlace");
    // "|" is not allowed in Windows file names. The path is composed here, before TMP is
    // overridden, because LongTempFolder reads TMP itself.
    const std::wstring tmp = test::LongTempFolder() + L"\\Bad|Place";
    const std::wstring folder = tmp + L"\\" + name + L"1.10";
    const std::wstring package = Package(L"badname.exe", {{Entry(L"setup.exe"), AppName(name + L"1.10")}});
    test::StubProcess process;
    {
      // The child gets its copy of the environment when it is started, so the override is needed
      // for that one call only.
      test::EnvironmentOverride badTmp(L"TMP", tmp.c_str());
      ASSERT_TRUE(process.Start(package));
    }
    const std::wstring title = L"Unpacking " + name + L" Installer";
    // The two messages must come in this order; ExpectMessage waits until the first is gone before
    // the second is looked for.
    ExpectMessage(process.id(),
                  L"The temporary location you specified may contain invalid character(s) or you "
                  L"have no access privileges.",
                  title);
    ExpectMessage(process.id(),
                  name + L" software installation cannot be completed because you have no access "
                         L"privileges to the following folder:\n" + folder +
                      L"\nContact your system administrator.",
                  title);
    ExpectExit(process);
  }
}

}  // namespace
}  // namespace sfx
