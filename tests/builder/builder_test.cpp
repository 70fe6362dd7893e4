// sfxbuild end to end: the program is copied into a temporary folder with a
// list file beside it, run as a child process, driven from here, and its
// package checked with the engine's reader.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <set>
#include <string>

#include "builder/exit_code.h"
#include "builder/resource.h"
#include "common/text.h"
#include "common/unique_handle.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"
#include "engine/pe_image.h"
#include "tests/builder/builder_driver.h"
#include "tests/support/test_support.h"
#include "tests/support/wine_support.h"

namespace sfx {
namespace {

using test::BuilderProcess;
using test::HostPath;
using test::MakeData;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

constexpr DWORD kTimeoutMs = 60000;

// Texts of the builder's string table that the tests expect to see.
struct Language {
  LANGID id;
  const wchar_t* title;        // 57344
  const wchar_t* readError;    // 3
  const wchar_t* missingFile;  // 5
  const wchar_t* confirmStop;  // 6
};
const Language kLanguages[] = {
    {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"Installation Package Creation",
     L"Error while reading \"%1\"!", L"Missing file: \"%1\"!",
     L"Are you sure you want to stop creating the installer?"},
    {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"Erstellung des Installationspakets",
     L"Fehler beim Lesen von \"%1\"!", L"Fehlende Datei: \"%1\"!",
     L"M\u00f6chten Sie die Erstellung des Installationsprogramms wirklich abbrechen?"},
    // Spain's and Hong Kong's users find the neutral Spanish and the traditional Chinese table.
    {MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), L"Creaci\u00f3n del paquete de instalaci\u00f3n",
     L"\u00a1Error al leer \"%1\"!", L"\u00a1Falta el archivo \"%1\"!",
     L"\u00bfEst\u00e1 seguro de que desea detener la creaci\u00f3n del instalador?"},
    {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_HONGKONG), L"\u5efa\u7acb\u5b89\u88dd\u5957\u4ef6",
     L"\u8b80\u53d6\u300c%1\u300d\u6642\u767c\u751f\u932f\u8aa4\uff01",
     L"\u627e\u4e0d\u5230\u6a94\u6848\uff1a\u300c%1\u300d\uff01",
     L"\u78ba\u5b9a\u8981\u505c\u6b62\u5efa\u7acb\u5b89\u88dd\u7a0b\u5f0f\u55ce\uff1f"},
};

// The builder runs in the user interface language of this process: a child
// started here shares it (under Wine it follows LC_ALL of the environment
// that the test was started with; tests/builder/CMakeLists.txt runs the
// message tests in English and in German).
const Language* CurrentLanguage() {
  LANGID id = GetUserDefaultUILanguage();
  for (const Language& language : kLanguages)
    if (language.id == id) return &language;
  return nullptr;
}
#define ASSERT_KNOWN_LANGUAGE(language) \
  ASSERT_NE(language, nullptr) << "run with LC_ALL=en_US, de_DE, es_ES or zh_HK.UTF-8 (language " \
                               << GetUserDefaultUILanguage() << ")"

std::wstring WithPath(std::wstring text, const std::wstring& path) {
  ReplaceAll(text, L"%1", path);
  return text;
}

bool SameContent(const std::wstring& a, const std::wstring& b) {
  std::ifstream first(a.c_str(), std::ios::binary), second(b.c_str(), std::ios::binary);
  if (!first || !second) return false;
  std::string x(1 << 20, '\0'), y(1 << 20, '\0');
  for (;;) {
    first.read(&x[0], x.size());
    second.read(&y[0], y.size());
    if (first.gcount() != second.gcount()) return false;
    if (first.gcount() == 0) return true;
    if (x.compare(0, first.gcount(), y, 0, second.gcount()) != 0) return false;
  }
}

std::set<std::wstring> FolderItems(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(find.get(), &found));
  return names;
}

// The bytes of resource "GIF"/"ARCHIVE" in `package`; empty when it has none.
std::string SplashResource(const std::wstring& package) {
  UniqueModule module(LoadLibraryExW(package.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return "<cannot load>";
  HRSRC info = FindResourceW(module.get(), L"ARCHIVE", L"GIF");
  HGLOBAL loaded = info ? LoadResource(module.get(), info) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return bytes ? std::string(bytes, SizeofResource(module.get(), info)) : std::string();
}

// `image` with its CheckSum and certificate-table entry set to zero.
std::string WithoutSignatureFields(std::string image) {
  pe::ClearSignatureFields(reinterpret_cast<unsigned char*>(&image[0]), image.size());
  return image;
}

class BuilderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::KeepWindowsUnmanagedUnderWine(L"sfxbuild.exe"); }

  void SetUp() override {
    builder_ = dir_ / L"sfxbuild.exe";
    ASSERT_TRUE(CopyFileW(HostPath(SFX_BUILDER_EXE).c_str(), builder_.c_str(), FALSE));
  }

  // The list file, with "<D>" standing for the test folder.
  void WriteList(const std::wstring& text) { WriteBytes(ListPath(), WideToUtf8(InDir(text))); }
  std::wstring ListPath() const { return dir_ / L"sfxbuild.txt"; }
  // `text` with "<D>" standing for the test folder replaced.
  std::wstring InDir(std::wstring text) const {
    ReplaceAll(text, L"<D>", dir_.path());
    return text;
  }

  // Runs the builder on `list`, which it refuses with a message box: the
  // box's text, and the exit code once OK is pressed.
  void RunRefused(const std::wstring& list, std::wstring* text, DWORD* code) {
    WriteList(list);
    BuilderProcess process;
    ASSERT_TRUE(Start(process));
    HWND box = test::WaitForMessageBox(process.id(), kTimeoutMs);
    ASSERT_NE(box, nullptr);
    *text = test::MessageBoxText(box);
    test::PressButton(box, IDOK);
    ASSERT_TRUE(process.WaitForExit(kTimeoutMs, code));
  }

  bool Start(BuilderProcess& process) { return process.Start(builder_); }
  DWORD RunToEnd() {
    BuilderProcess process;
    DWORD code = 0xDEAD;
    if (!Start(process) || !process.WaitForExit(kTimeoutMs, &code)) return 0xDEAD;
    return code;
  }

  // Waits until the build dialog shows progress: the build run has begun.
  HWND WaitForBuildRunning(const BuilderProcess& process) {
    HWND dialog = test::WaitForBuildDialog(process.id(), kTimeoutMs);
    if (!dialog) return nullptr;
    return test::WaitForWindow(
        [dialog]() -> HWND { return ProgressPosition(dialog) > 0 ? dialog : nullptr; },
        kTimeoutMs);
  }
  static DWORD_PTR ProgressPosition(HWND dialog) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000,
                        &position);
    return position;
  }

  // One incompressible file big enough for the build to take seconds, and a
  // small one; the list packs both into `target`.
  void WriteSlowList(const std::wstring& target) {
    WriteBytes(dir_ / L"src\\big.bin", MakeData(64 << 20, 7, false));
    WriteBytes(dir_ / L"src\\small.txt", MakeData(1000, 8, true));
    WriteList(L"folderpath=<D>\\src\r\nfolderpathroot=<D>\r\ntarget=" + target + L"\r\n");
  }

  TempFolder dir_;
  std::wstring builder_;
};

TEST_F(BuilderTest, BuildsWithoutAClickIntoANewFolder) {
  WriteBytes(dir_ / L"src\\setup.exe", MakeData(5000, 1, true));
  WriteBytes(dir_ / L"src\\data\\a.txt", "a");
  WriteBytes(dir_ / L"src\\data\\sub\\b.bin", MakeData(200000, 2, false));
  WriteList(
      L"filepath=<D>\\src\\setup.exe\r\nfilepathroot=<D>\\src\r\n"
      L"folderpath=<D>\\src\\data\r\nfolderpathroot=<D>\\src\r\n"
      L"target=<D>\\out\\new folder\\package.exe\r\n");
  const std::wstring target = dir_ / L"out\\new folder\\package.exe";

  ASSERT_EQ(RunToEnd(), static_cast<DWORD>(kExitSuccess));

  PackageArchive archive(target);
  ASSERT_TRUE(archive.IsValid(true));
  ASSERT_EQ(archive.GetEntryCount(), 3);
  EXPECT_EQ(archive.Entry(0).name, L"setup.exe");
  ASSERT_EQ(archive.ExtractAll(dir_ / L"x", nullptr, nullptr), kResultSuccess);
  for (const wchar_t* name : {L"setup.exe", L"data\\a.txt", L"data\\sub\\b.bin"})
    EXPECT_TRUE(SameContent(dir_ / (std::wstring(L"x\\") + name), dir_ / (std::wstring(L"src\\") + name)))
        << name;

  // Without a splash image the stub is written as it was built, but for the
  // two header fields that signing rewrites, which the writer sets to zero.
  std::string stub = WithoutSignatureFields(ReadBytes(HostPath(SFX_STUB_EXE)));
  std::string package = ReadBytes(target);
  ASSERT_GT(stub.size(), 0u);
  EXPECT_EQ(package.compare(0, stub.size(), stub), 0);
  EXPECT_EQ(archive.Entry(0).dataOffset, static_cast<int32_t>(stub.size()));
  EXPECT_EQ(SplashResource(target), "");
}

TEST_F(BuilderTest, SplashImageGoesIntoTheStubAndTheTargetIsReplaced) {
  const std::wstring splash = dir_ / L"TempSplashImage.gif";
  ASSERT_TRUE(CopyFileW(HostPath(SFX_DEMO_SPLASH).c_str(), splash.c_str(), FALSE));
  WriteBytes(dir_ / L"setup.exe", MakeData(3000, 3, true));
  WriteList(L"filepath=<D>\\setup.exe\r\nfilepathroot=<D>\r\ntarget=<D>\\package.exe\r\n");
  const std::wstring target = dir_ / L"package.exe";
  const std::string old(4 << 20, 'x');
  WriteBytes(target, old);

  ASSERT_EQ(RunToEnd(), static_cast<DWORD>(kExitSuccess));

  std::string package = ReadBytes(target);
  EXPECT_LT(package.size(), old.size());
  PackageArchive archive(target);
  ASSERT_TRUE(archive.IsValid(true));
  EXPECT_EQ(SplashResource(target), ReadBytes(splash));

  // The same resource update applied to the stub here gives the image the
  // package must start with; the archive begins right after it.
  const std::wstring expected = dir_ / L"expected.exe";
  ASSERT_TRUE(CopyFileW(HostPath(SFX_STUB_EXE).c_str(), expected.c_str(), FALSE));
  AddSplashResource(expected, splash);
  std::string image = WithoutSignatureFields(ReadBytes(expected));
  EXPECT_NE(image, WithoutSignatureFields(ReadBytes(HostPath(SFX_STUB_EXE))));
  EXPECT_EQ(package.compare(0, image.size(), image), 0);
  EXPECT_EQ(archive.Entry(0).dataOffset, static_cast<int32_t>(image.size()));
}

TEST_F(BuilderTest, FailedBuildsEndSilentlyWithTheirExitCode) {
  WriteBytes(dir_ / L"setup.exe", "x");
  const struct {
    const char* what;
    const wchar_t* list;
    DWORD exitCode;
  } kCases[] = {
      {"no file line", L"target=<D>\\p.exe\r\n", kExitNothingToPack},
      {"no target line", L"filepath=<D>\\setup.exe\r\nfilepathroot=<D>\r\n", kExitTargetNotWritten},
      {"target folder cannot be made",
       L"filepath=<D>\\setup.exe\r\nfilepathroot=<D>\r\ntarget=<D>\\setup.exe\\sub\\p.exe\r\n",
       kExitTargetNotWritten},
  };
  for (const auto& c : kCases) {
    WriteList(c.list);
    EXPECT_EQ(RunToEnd(), c.exitCode) << c.what;
  }
  EXPECT_EQ(FolderItems(dir_.path()),
            (std::set<std::wstring>{L"sfxbuild.exe", L"sfxbuild.txt", L"setup.exe"}));
}

TEST_F(BuilderTest, ListFileProblemsShowTheirMessageAndWriteNothing) {
  const Language* language = CurrentLanguage();
  ASSERT_KNOWN_LANGUAGE(language);
  const struct {
    const char* what;
    bool lockList;  // the list exists but cannot be opened: message 3
    DWORD exitCode;
  } kCases[] = {
      {"missing list file", false, kExitListFileMissing},
      {"locked list file", true, kExitListFileUnreadable},
  };
  WriteBytes(dir_ / L"setup.exe", "x");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    UniqueFileHandle lock;
    if (c.lockList) {
      WriteList(L"filepath=<D>\\setup.exe\r\nfilepathroot=<D>\r\ntarget=<D>\\package.exe\r\n");
      lock.reset(
          CreateFileW(ListPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(lock.valid());
    }
    BuilderProcess process;
    ASSERT_TRUE(Start(process));
    HWND box = test::WaitForMessageBox(process.id(), kTimeoutMs);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(test::WindowText(box), language->title);
    EXPECT_EQ(test::MessageBoxText(box),
              WithPath(c.lockList ? language->readError : language->missingFile, ListPath()));
    EXPECT_EQ(test::DialogWindowsOf(process.id()).size(), 1u);  // the build dialog is not shown
    test::PressButton(box, IDOK);
    DWORD code = 0;
    ASSERT_TRUE(process.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, c.exitCode);
    lock.reset();
    DeleteFileW(ListPath().c_str());
  }
  EXPECT_EQ(FolderItems(dir_.path()), (std::set<std::wstring>{L"sfxbuild.exe", L"setup.exe"}));
}

// A package holds every listed file or is not written: the message names the
// file (both files, when two would share a name), the exit code the reason.
TEST_F(BuilderTest, ListsThatCannotBePackedWholeNameTheFileAndWriteNothing) {
  WriteBytes(dir_ / L"src\\setup.exe", "x");
  WriteBytes(dir_ / L"other\\SETUP.EXE", "another file");
  const struct {
    const char* what;
    const wchar_t* list;
    const wchar_t* named;  // the path the message names
    DWORD exitCode;
    const wchar_t* alsoNamed = nullptr;  // after it
  } kCases[] = {
      {"a missing file",
       L"filepath=<D>\\src\\setup.exe\r\nfilepathroot=<D>\\src\r\n"
       L"filepath=<D>\\src\\gone.exe\r\nfilepathroot=<D>\\src\r\ntarget=<D>\\p.exe\r\n",
       L"<D>\\src\\gone.exe", kExitSourceUnreadable},
      {"a device name",
       L"filepath=<D>\\src\\setup.exe\r\nfilepathroot=<D>\\src\r\n"
       L"filepath=<D>\\src\\LPT1.log\r\nfilepathroot=<D>\\src\r\ntarget=<D>\\p.exe\r\n",
       L"<D>\\src\\LPT1.log", kExitNameRefused},
      {"a root that cuts the name",
       L"filepath=<D>\\src\\setup.exe\r\nfilepathroot=<D>\\sr\r\ntarget=<D>\\p.exe\r\n",
       L"<D>\\src\\setup.exe", kExitBadRoot},
      {"two files whose names differ only in case",
       L"filepath=<D>\\src\\setup.exe\r\nfilepathroot=<D>\\src\r\n"
       L"filepath=<D>\\other\\SETUP.EXE\r\nfilepathroot=<D>\\other\r\ntarget=<D>\\p.exe\r\n",
       L"<D>\\src\\setup.exe", kExitNameClash, L"<D>\\other\\SETUP.EXE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::wstring text;
    DWORD code = 0;
    ASSERT_NO_FATAL_FAILURE(RunRefused(c.list, &text, &code));
    const std::wstring named = InDir(c.named), alsoNamed = InDir(c.alsoNamed ? c.alsoNamed : L"");
    const size_t at = text.find(L"\"" + named + L"\"");
    EXPECT_NE(at, std::wstring::npos) << WideToUtf8(text);
    if (!alsoNamed.empty() && at != std::wstring::npos) {
      EXPECT_NE(text.find(L"\"" + alsoNamed + L"\"", at + named.size()), std::wstring::npos)
          << WideToUtf8(text);
    }
    EXPECT_EQ(code, c.exitCode);
    EXPECT_FALSE(test::Exists(dir_ / L"p.exe"));
  }
}

// A list line that would not be read as written (message 13, with its
// number), and a target that would destroy an input or be packed by the
// next build (message 14, both named), are refused before anything is
// written: every input and the package built before keep their bytes.
TEST_F(BuilderTest, ListsReadShortAndTargetsThatAreInputsAreRefused) {
  WriteBytes(dir_ / L"src\\setup.exe", "the setup");
  WriteBytes(dir_ / L"src\\data\\a.txt", "data");
  WriteBytes(dir_ / L"p.exe", "the package built before");
  const std::wstring files = L"filepath=<D>\\src\\setup.exe\r\nfilepathroot=<D>\\src\r\n"
                             L"folderpath=<D>\\src\\data\r\nfolderpathroot=<D>\\src\r\n";
  std::wstring slashed = dir_ / L"src\\setup.exe";
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  const struct {
    const char* what;
    std::wstring list;
    std::wstring named;       // quoted in the message
    std::wstring alsoNamed;   // quoted after it, or the line number
    DWORD exitCode;
  } kCases[] = {
      {"an unknown key", files + L"filepat=<D>\\src\\setup.exe\r\ntarget=<D>\\p.exe\r\n", ListPath(), L"5",
       kExitListLine},
      {"line feeds alone", files + L"target=<D>\\p.exe\nmethod=lzma\n", ListPath(), L"5", kExitListLine},
      {"no line end after the last line", files + L"target=<D>\\p.exe\r\nmethod=lzma", ListPath(), L"6",
       kExitListLine},
      {"a blank line in the middle", files + L"target=<D>\\p.exe\r\n\r\nmethod=lzma\r\n", ListPath(), L"7",
       kExitListLine},
      {"target= a listed file", files + L"target=<D>\\src\\setup.exe\r\n", L"<D>\\src\\setup.exe",
       L"<D>\\src\\setup.exe", kExitTargetIsInput},
      {"target= a listed file in capitals", files + L"target=<D>\\SRC\\SETUP.EXE\r\n", L"<D>\\SRC\\SETUP.EXE",
       L"<D>\\src\\setup.exe", kExitTargetIsInput},
      {"target= a listed file in slashes", files + L"target=" + slashed + L"\r\n", slashed,
       L"<D>\\src\\setup.exe", kExitTargetIsInput},
      {"target= in a listed folder", files + L"target=<D>\\src\\data\\p.exe\r\n", L"<D>\\src\\data\\p.exe",
       L"<D>\\src\\data", kExitTargetIsInput},
  };
  const std::string setup = ReadBytes(dir_ / L"src\\setup.exe");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::wstring text;
    DWORD code = 0;
    ASSERT_NO_FATAL_FAILURE(RunRefused(c.list, &text, &code));
    const std::wstring named = InDir(c.named), alsoNamed = InDir(c.alsoNamed);
    const size_t at = text.find(L"\"" + named + L"\"");
    EXPECT_NE(at, std::wstring::npos) << WideToUtf8(text);
    const std::wstring second = c.exitCode == kExitListLine ? L" " + alsoNamed + L" " : L"\"" + alsoNamed + L"\"";
    EXPECT_NE(text.find(second), std::wstring::npos) << WideToUtf8(text);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(ReadBytes(dir_ / L"src\\setup.exe"), setup);
    EXPECT_EQ(ReadBytes(dir_ / L"p.exe"), "the package built before");
    EXPECT_EQ(FolderItems(dir_ / L"src\\data"), std::set<std::wstring>{L"a.txt"});
  }
}

TEST_F(BuilderTest, EscapeAsksAndNoGoesOnWithoutLoss) {
  const std::wstring target = dir_ / L"out\\package.exe";
  const Language* language = CurrentLanguage();
  ASSERT_KNOWN_LANGUAGE(language);
  WriteSlowList(target);
  BuilderProcess process;
  ASSERT_TRUE(Start(process));
  HWND dialog = WaitForBuildRunning(process);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(test::WindowText(dialog), language->title);

  // Enter and a second Start command must neither end the dialog nor build twice.
  PostMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
  PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
  HWND box = test::WaitForMessageBox(process.id(), kTimeoutMs);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(test::WindowText(box), language->title);
  EXPECT_EQ(test::MessageBoxText(box), language->confirmStop);
  EXPECT_TRUE(IsWindowVisible(dialog));  // Enter did not end it

  // While the question is open the build holds, and closing again asks nothing more.
  DWORD_PTR held = ProgressPosition(dialog);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  // The thread takes its posted messages in order: once the bar has taken a
  // step size posted after WM_CLOSE (the builder never sets one), the close
  // has been handled. PBM_SETSTEP answers with the step it replaces.
  constexpr WPARAM kMarkStep = 7;
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
  PostMessageW(bar, PBM_SETSTEP, kMarkStep, 0);
  const auto closeHandled = [&] {
    DWORD_PTR previous = 0;
    SendMessageTimeoutW(bar, PBM_SETSTEP, kMarkStep, 0, SMTO_ABORTIFHUNG, 5000, &previous);
    return previous == kMarkStep;
  };
  ASSERT_NE(test::WaitForWindow([&]() -> HWND { return closeHandled() ? bar : nullptr; }, kTimeoutMs), nullptr);
  EXPECT_EQ(test::MessageBoxesOf(process.id()).size(), 1u);
  EXPECT_EQ(ProgressPosition(dialog), held);
  test::PressButton(box, IDNO);

  DWORD code = 0;
  ASSERT_TRUE(process.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, static_cast<DWORD>(kExitSuccess));
  PackageArchive archive(target);
  ASSERT_TRUE(archive.IsValid(true));
  ASSERT_EQ(archive.ExtractAll(dir_ / L"x", nullptr, nullptr), kResultSuccess);
  EXPECT_TRUE(SameContent(dir_ / L"x\\src\\big.bin", dir_ / L"src\\big.bin"));
  EXPECT_TRUE(SameContent(dir_ / L"x\\src\\small.txt", dir_ / L"src\\small.txt"));
}

// The package is written beside the target and moved into place only when
// complete: stopping the build leaves the package built before, and no
// temporary file.
TEST_F(BuilderTest, EscapeAndYesKeepThePackageBuiltBefore) {
  const std::wstring target = dir_ / L"out\\package.exe";
  WriteBytes(target, "the package built before");
  const Language* language = CurrentLanguage();
  ASSERT_KNOWN_LANGUAGE(language);
  WriteSlowList(target);
  BuilderProcess process;
  ASSERT_TRUE(Start(process));
  HWND dialog = WaitForBuildRunning(process);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
  HWND box = test::WaitForMessageBox(process.id(), kTimeoutMs);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(test::WindowText(box), language->title);
  EXPECT_EQ(test::MessageBoxText(box), language->confirmStop);
  EXPECT_EQ(FolderItems(dir_ / L"out").size(), 2u);  // the new package is being written beside it
  test::PressButton(box, IDYES);

  DWORD code = 0;
  ASSERT_TRUE(process.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, static_cast<DWORD>(kExitCancelled));
  EXPECT_EQ(ReadBytes(target), "the package built before");
  EXPECT_EQ(FolderItems(dir_ / L"out"), std::set<std::wstring>{L"package.exe"});
}

}  // namespace
}  // namespace sfx
