/*
 * Runs the real builder and the packages it makes, and watches what they start. A ListFile gathers
 * the builder's instructions, and RunBuilder lays them out in a folder beside a copy of the
 * builder and runs it there. ProcessTree follows a process and its descendants by repeated polls
 * and ends those still running when it is destroyed. The rest sets up and removes registry entries
 * for a Java runtime and a file type, and reads back files, RunOnce values and screen pixels for
 * comparison.
 */
#include "tests/e2e/e2e_support.h"

#include <tlhelp32.h>

#include <algorithm>

#include "common/file_layer.h"
#include "common/text.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/stub/stub_run_support.h"
#include "tests/support/run_once_values.h"
#include "tests/support/test_support.h"

namespace sfx::test {

std::wstring BuilderExe() { return HostPath(SFX_BUILDER_EXE); }
std::wstring WizstartExe() { return HostPath(SFX_WIZSTART_EXE); }
std::wstring RecorderExe() { return HostPath(SFX_RECORDER_EXE); }
std::wstring DemoSplash() { return HostPath(SFX_DEMO_SPLASH); }

// Each call appends its lines and returns the same object, so calls can be chained; the lines
// stand in the file in the order of the calls.
ListFile& ListFile::File(const std::wstring& path, const std::wstring& root) {
  text_ += L"filepath=" + path + L"\r\nfilepathroot=" + root + L"\r\n";
  return *this;
}

ListFile& ListFile::Folder(const std::wstring& path, const std::wstring& root) {
  text_ += L"folderpath=" + path + L"\r\nfolderpathroot=" + root + L"\r\n";
  return *this;
}

ListFile& ListFile::Method(const std::wstring& name) {
  text_ += L"method=" + name + L"\r\n";
  return *this;
}

ListFile& ListFile::Target(const std::wstring& path) {
  text_ += L"target=" + path + L"\r\n";
  return *this;
}

std::string ListFile::Bytes() const { return WideToUtf8(text_); }

// Returns -1 when the builder does not start and -2 when it does not end within timeoutMs,
// otherwise its exit code.
int RunBuilder(const std::wstring& folder, const ListFile& list, const std::wstring& splashGif,
                DWORD timeoutMs) {
  const std::wstring builder = folder + L"\\sfxbuild.exe";
  WriteBytes(builder, ReadBytes(BuilderExe()));
  WriteBytes(folder + L"\\sfxbuild.txt", list.Bytes());
  const std::wstring splash = folder + L"\\TempSplashImage.gif";
  if (splashGif.empty()) {
    // A folder may be used for several runs, and a splash left by an earlier one would otherwise
    // still lie beside the builder.
    DeleteFileW(splash.c_str());
  } else {
    WriteBytes(splash, ReadBytes(splashGif));
  }
  StubProcess process;  // any program, started with this process's environment
  if (!process.Start(builder)) return -1;
  if (!process.WaitForExit(timeoutMs)) return -2;
  return static_cast<int>(process.ExitCode());
}

// A timeout of 0 only asks and does not wait. Without a handle the wait fails and the answer is
// false, so callers that act on it check the handle first.
bool WatchedProcess::Ended() const { return WaitForSingleObject(handle.get(), 0) == WAIT_OBJECT_0; }

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 4294967301.
ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Without a backslash rfind gives npos, and npos + 1 is 0, so the whole text comes back.
std::wstring FileName(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

// A process that has only just been created may not tell its program file
// yet (under Wine): asked again at every poll until it does.
void LearnImage(WatchedProcess& process) {
  if (!process.image.empty() || !process.handle) return;
  wchar_t image[MAX_PATH] = {};
  // Goes in as the size of the buffer and comes back as the length without the terminator.
  DWORD units = MAX_PATH;
  if (QueryFullProcessImageNameW(process.handle.get(), 0, image, &units))
    process.image.assign(image, units);
}

// Wine starts its desktop process from whichever program first needs it,
// which may be one of the watched ones; it is none of the programs a package
// starts, and it is left alone.
bool IsWineDesktop(const std::wstring& image) {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  // A length of 0 is a failure, and one of MAX_PATH or more means that the buffer was too small.
  // An image not learned yet matches nothing, so the process stays until a later poll knows it.
  return length > 0 && length < MAX_PATH &&
         EqualsNoCase(image, std::wstring(system, length) + L"\\explorer.exe");
}

// Null when the process is gone or may not be opened. The three rights serve the waits, the
// queries for times and image, and the destructor's termination. While the handle is open, the
// system does not give the id to another process.
std::unique_ptr<WatchedProcess> Open(DWORD id, DWORD parentId) {
  auto process = std::make_unique<WatchedProcess>();
  process->id = id;
  process->parentId = parentId;
  process->handle.reset(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id));
  if (!process->handle) return nullptr;
  LearnImage(*process);
  return process;
}

}  // namespace

ULONGLONG WatchedProcess::StartTime() const {
  FILETIME created{}, exited{}, kernel{}, user{};
  return GetProcessTimes(handle.get(), &created, &exited, &kernel, &user) ? Ticks(created) : 0;
}

ULONGLONG WatchedProcess::EndTime() const {
  FILETIME created{}, exited{}, kernel{}, user{};
  // The exit time means nothing while the process runs, so 0 stands for not ended as well as for a
  // failed query.
  if (!Ended() || !GetProcessTimes(handle.get(), &created, &exited, &kernel, &user)) return 0;
  return Ticks(exited);
}

ProcessTree::ProcessTree(DWORD rootId) {
  auto root = Open(rootId, 0);
  if (!root) {  // gone already: its id still names its children
    root = std::make_unique<WatchedProcess>();
    root->id = rootId;
  }
  // The root stays the first element for the tree's whole life; Poll relies on this when it
  // removes entries.
  processes_.push_back(std::move(root));
}

ProcessTree::~ProcessTree() {
  Poll();
  // A process is added only after its parent is, so going backwards ends children before their
  // parents.
  for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
    WatchedProcess& process = **it;
    if (!process.handle || process.Ended()) continue;
    TerminateProcess(process.handle.get(), 99);
    // TerminateProcess returns before the process is gone; the wait, 5 s at most, lets it end and
    // give up its files.
    WaitForSingleObject(process.handle.get(), 5000);
  }
}

// Goes through the snapshot once, adding children of watched processes as it meets them. With root
// 100, child 200 and grandchild 300, both are added in one poll if 200 is listed before 300;
// otherwise 300 follows at the next poll, so callers need to poll repeatedly.
void ProcessTree::Poll() {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  auto watched = [this](DWORD id) {
    return std::any_of(processes_.begin(), processes_.end(),
                       [id](const auto& process) { return process->id == id; });
  };
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the size is set.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == 0 || watched(entry.th32ProcessID) ||
        !watched(entry.th32ParentProcessID))
      continue;
    if (auto process = Open(entry.th32ProcessID, entry.th32ParentProcessID))
      processes_.push_back(std::move(process));
  }
  for (auto& process : processes_) LearnImage(*process);
  // Starts behind the root, which is never removed. A desktop process dropped here is found and
  // dropped again by later polls, so it is not in the list when the destructor, which polls first,
  // ends what is left.
  processes_.erase(
      std::remove_if(processes_.begin() + 1, processes_.end(),
                     [](const auto& process) { return IsWineDesktop(process->image); }),
      processes_.end());
}

// The first match in the order of discovery. The pointer stays good when the list grows, as the
// list holds owning pointers, but not beyond the tree's own life.
const WatchedProcess* ProcessTree::Find(const std::wstring& fileName) const {
  for (const auto& process : processes_)
    if (EqualsNoCase(FileName(process->image), fileName)) return process.get();
  return nullptr;
}

FakeJavaRuntime::FakeJavaRuntime(const std::wstring& home) : home_(home) {
  WriteBytes(javaw(), ReadBytes(RecorderExe()));
  // Tells only whether the copy is in place, not whether the registration worked.
  installed_ = Exists(javaw());
  RegisterJavaRuntime(HKEY_LOCAL_MACHINE, L"1.6.0_e2e", home_.c_str());
}

FakeJavaRuntime::~FakeJavaRuntime() { RemoveJavaRuntimeKey(HKEY_LOCAL_MACHINE); }

// The extension is given with its dot, which substr(1) drops: .abc gets the class SfxE2eabcFile.
// An empty extension would make substr throw.
FileAssociation::FileAssociation(const std::wstring& extension, const std::wstring& program)
    : extension_(extension), fileClass_(L"SfxE2e" + extension.substr(1) + L"File") {
  auto set = [](const std::wstring& key, const std::wstring& text) {
    // The null value name sets the key's default value, and the size counts the terminator: 3
    // letters take 8 bytes.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  };
  set(extension_, fileClass_);
  set(fileClass_ + L"\\shell\\open\\command", L"\"" + program + L"\" \"%1\"");
}

// No earlier content is kept or restored, so use an extension that nothing else has registered.
FileAssociation::~FileAssociation() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, extension_.c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, extension_.c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, fileClass_.c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, fileClass_.c_str());
}

namespace {
}  // namespace

const wchar_t* const kRunOnceNames[3] = {L"DeleteUnpacked", L"DeleteReadMe", L"DeleteBundledJVM"};

std::wstring RunOnceValue(const std::wstring& prefix) {
  return RunOnceCommandOf(HKEY_LOCAL_MACHINE, prefix);
}

void RemoveRunOnceValues() {
  for (const wchar_t* prefix : kRunOnceNames) RemoveRunOnceValuesOf(HKEY_LOCAL_MACHINE, prefix);
}

// If SystemRoot is not set, root stays empty and the result is just \Temp.
std::wstring SystemTempFolder() {
  wchar_t root[MAX_PATH] = {};
  GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  return std::wstring(root) + L"\\Temp";
}

namespace {

void CollectFiles(const std::wstring& folder, const std::wstring& prefix,
                  std::map<std::wstring, std::string>* files) {
  ForEachFolderItem(folder, [&](const std::wstring& name, bool isFolder) {
    // Following these two entries would make the recursion endless.
    if (name == L"." || name == L"..") return;
    if (isFolder) {
      CollectFiles(folder + L"\\" + name, prefix + name + L"\\", files);
    } else {
      (*files)[prefix + name] = ReadBytes(folder + L"\\" + name);
    }
  });
}

}  // namespace

// Keys are paths relative to the folder, such as sub\a.txt, and values are the files' bytes. Empty
// subfolders leave no trace.
std::map<std::wstring, std::string> FolderFiles(const std::wstring& folder) {
  std::map<std::wstring, std::string> files;
  CollectFiles(folder, L"", &files);
  return files;
}

// Returns width times height pixels, top row first, or nothing when the area is empty or a step
// fails.
std::vector<DWORD> ScreenPixels(const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<DWORD> pixels;
  if (width <= 0 || height <= 0) return pixels;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  if (!screen) return pixels;
  void* bits = nullptr;
  UniqueGdiObject bitmap(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  UniqueMemoryDc memory(CreateCompatibleDC(screen));
  if (bitmap && memory) {
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    // CAPTUREBLT makes the copy include layered windows lying over the area.
    if (BitBlt(memory.get(), 0, 0, width, height, screen, area.left, area.top,
               SRCCOPY | CAPTUREBLT)) {
      GdiFlush();  // the section's bits are read directly below
      const DWORD* pixel = static_cast<const DWORD*>(bits);
      // The top byte of each pixel carries no colour and is cleared, so that pictures compare by
      // colour alone. Rows of 32-bit pixels have no padding, so one running index covers them all.
      for (int i = 0; i < width * height; ++i) pixels.push_back(pixel[i] & 0x00FFFFFF);
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back before the owners clean up.
    SelectObject(memory.get(), previous);
  }
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace sfx::test
