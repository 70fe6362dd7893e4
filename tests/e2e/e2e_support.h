// What the end-to-end tests share: the programs the build made, sfxbuild run
// on a list file, the processes a package starts (watched from outside, so
// that their order and lifetimes can be checked and none is left running),
// the fake installed Java runtime, the RunOnce values, a file association for
// the read-me, and what the screen shows.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace sfx::test {

// The programs and files of the build, as Windows paths.
std::wstring BuilderExe();   // sfxbuild.exe, carrying sfxstub.exe
std::wstring WizstartExe();  // wizstart.exe
std::wstring RecorderExe();  // tools/recorder: writes down how it was started
std::wstring DemoSplash();   // tools/demo_splash.gif, 120 x 80 pixels

// A list file for sfxbuild, line by line as a release engineer writes it.
class ListFile {
 public:
  ListFile& File(const std::wstring& path, const std::wstring& root);
  ListFile& Folder(const std::wstring& path, const std::wstring& root);
  ListFile& Target(const std::wstring& path);
  ListFile& Method(const std::wstring& name);  // "zlib" or "lzma"
  // UTF-8, every line ended by CR LF.
  std::string Bytes() const;

 private:
  std::wstring text_;
};

// Copies sfxbuild.exe into `folder` with `list` beside it as sfxbuild.txt
// and, unless `splashGif` is empty, that file as TempSplashImage.gif; runs it
// and waits up to `timeoutMs` for it to end. Returns its exit code (0: a
// package was written), or -1 when it cannot be started and -2 when it has
// not ended in time (it is then ended).
int RunBuilder(const std::wstring& folder, const ListFile& list, const std::wstring& splashGif,
                DWORD timeoutMs);

// One process of a ProcessTree.
struct WatchedProcess {
  DWORD id = 0;
  DWORD parentId = 0;
  std::wstring image;  // the full path of its program file
  UniqueKernelHandle handle;

  bool Ended() const;
  // Creation and exit times in 100 ns units; the exit time is 0 while it runs.
  ULONGLONG StartTime() const;
  ULONGLONG EndTime() const;
};

// A started process and every process started below it, watched from
// outside: Poll() takes a snapshot of the system's processes and opens those
// whose parent is watched, so their program files, parents and times stay
// readable after they have ended. Wine's desktop process, which Wine may
// start from a watched program, is left out. The destructor ends whatever is
// still running, the latest first, so a failed test leaves no process behind.
class ProcessTree {
 public:
  explicit ProcessTree(DWORD rootId);
  ~ProcessTree();
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  void Poll();
  // Waits for the root in steps of 20 ms, polling and then calling `each`
  // after every step; false when it is still running after `timeoutMs`.
  template <typename Each>
  bool WaitForRoot(DWORD timeoutMs, Each each) {
    const DWORD start = GetTickCount();
    for (;;) {
      const bool ended = WaitForSingleObject(root().handle.get(), 20) == WAIT_OBJECT_0;
      Poll();
      each();
      if (ended) return true;
      if (GetTickCount() - start >= timeoutMs) return false;
    }
  }
  bool WaitForRoot(DWORD timeoutMs) {
    return WaitForRoot(timeoutMs, [] {});
  }

  const WatchedProcess& root() const { return *processes_.front(); }
  // Root first, then in the order in which Poll() found them.
  const std::vector<std::unique_ptr<WatchedProcess>>& processes() const { return processes_; }
  // The first watched process whose program file is named `fileName`
  // (ignoring case); null when none.
  const WatchedProcess* Find(const std::wstring& fileName) const;

 private:
  std::vector<std::unique_ptr<WatchedProcess>> processes_;
};

// The recorder installed as the current Java runtime: <home>\bin\javaw.exe,
// registered under HKEY_LOCAL_MACHINE "SOFTWARE\JavaSoft\Java Runtime
// Environment" ("CurrentVersion" and "<version>\JavaHome"). The key goes
// with the object; the files stay in `home` (a test's temporary folder).
class FakeJavaRuntime {
 public:
  explicit FakeJavaRuntime(const std::wstring& home);
  ~FakeJavaRuntime();
  FakeJavaRuntime(const FakeJavaRuntime&) = delete;
  FakeJavaRuntime& operator=(const FakeJavaRuntime&) = delete;

  bool installed() const { return installed_; }
  const std::wstring& home() const { return home_; }
  std::wstring javaw() const { return home_ + L"\\bin\\javaw.exe"; }
  // Where the fake javaw.exe writes its record (beside itself).
  std::wstring recordPath() const { return javaw() + L".record.txt"; }

 private:
  std::wstring home_;
  bool installed_ = false;
};

// Files named by extension `extension` (".xyz") open with `program`, through
// HKEY_CLASSES_ROOT, for the object's lifetime.
class FileAssociation {
 public:
  FileAssociation(const std::wstring& extension, const std::wstring& program);
  ~FileAssociation();
  FileAssociation(const FileAssociation&) = delete;
  FileAssociation& operator=(const FileAssociation&) = delete;

 private:
  std::wstring extension_;
  std::wstring fileClass_;
};

// The RunOnce values that the stub and wizstart write below
// HKEY_LOCAL_MACHINE, by the prefix of their names (each run adds its own
// name after a "-").
extern const wchar_t* const kRunOnceNames[3];  // DeleteUnpacked, DeleteReadMe, DeleteBundledJVM
// The command of the one value of that prefix; "<absent>" when there is none,
// "<several>" when more than one run left one.
std::wstring RunOnceValue(const std::wstring& prefix);
void RemoveRunOnceValues();

// SystemRoot + "\Temp": the temporary folder of the Java wizard.
std::wstring SystemTempFolder();

// Every file below `folder`, by its path relative to it, with its bytes.
std::map<std::wstring, std::string> FolderFiles(const std::wstring& folder);

// The pixels of `area` of the screen as it is composed (see-through parts of
// windows show what lies below), 0x00RRGGBB, top row first; empty when the
// screen cannot be read.
std::vector<DWORD> ScreenPixels(const RECT& area);

}  // namespace sfx::test
