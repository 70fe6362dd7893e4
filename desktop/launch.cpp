#include "desktop/launch.h"

#include "common/unique_handle.h"
#include "desktop/child_environment.h"
#include "desktop/heap_block.h"
#include "desktop/logon_sid.h"
#include "desktop/object_access.h"
#include "desktop/security_api.h"
#include "desktop/step_result.h"

namespace sfx {

namespace {

constexpr wchar_t kInteractiveDesktop[] = L"winsta0\\default";
constexpr ACCESS_MASK kStationAccess = READ_CONTROL | WRITE_DAC;
constexpr ACCESS_MASK kDesktopAccess =
    DESKTOP_READOBJECTS | DESKTOP_WRITEOBJECTS | READ_CONTROL | WRITE_DAC;

// The current environment block, released with FreeEnvironmentStringsW.
class EnvironmentStrings {
 public:
  EnvironmentStrings() : block_(GetEnvironmentStringsW()) {}
  ~EnvironmentStrings() {
    if (block_ != nullptr) FreeEnvironmentStringsW(block_);
  }
  EnvironmentStrings(const EnvironmentStrings&) = delete;
  EnvironmentStrings& operator=(const EnvironmentStrings&) = delete;
  const wchar_t* get() const { return block_; }

 private:
  wchar_t* block_;
};

StepResult BuildSystemTempEnvironment(HANDLE heap, HeapBlock* out) {
  TempEntries entries;
  StepResult step = SystemTempEntries(&entries);
  if (!step.ok) return step;
  EnvironmentStrings current;
  if (current.get() == nullptr) return StepResult::LastError();
  return BuildChildEnvironment(heap, current.get(), entries, out);
}

// The child's handles, closed on every way out, the process handle first.
struct ChildProcess {
  UniqueKernelHandle thread;
  UniqueKernelHandle process;
};

// The child: no application name (the joined line in `arguments` names the
// program), no inherited handles, the caller's current directory.
StepResult CreateChild(CommandLineBuffer& arguments, STARTUPINFOW& startup, DWORD flags,
                       void* environment, ChildProcess* child) {
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, arguments, nullptr, nullptr, FALSE, flags, environment, nullptr,
                      &startup, &info)) {
    return StepResult::LastError();
  }
  child->process.reset(info.hProcess);
  child->thread.reset(info.hThread);
  return StepResult::Success();
}

// The last call's failure; a call that failed without saying why still
// fails, and never reads as success (0) to a caller or as an exit code.
StepResult FailureOfLastCall() {
  const DWORD error = GetLastError();
  return StepResult::Failure(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
}

// With `wait`, blocks without time limit until the child has ended, and
// reads its exit code into `exitCode` when that is given. A wait that fails
// is a failure, never taken for the child's end.
StepResult WaitAndClose(const LaunchSettings& settings, ChildProcess* child, bool wait,
                        DWORD* exitCode) {
  StepResult step = StepResult::Success();
  if (wait && settings.waitForChild(child->process.get(), INFINITE) != WAIT_OBJECT_0)
    step = FailureOfLastCall();
  else if (wait && exitCode != nullptr && !GetExitCodeProcess(child->process.get(), exitCode))
    step = FailureOfLastCall();
  child->process.reset();
  child->thread.reset();
  return step;
}

void TerminateThisProcess(DWORD exitCode) { TerminateProcess(GetCurrentProcess(), exitCode); }

// Everything one secure start obtains. The destructor is the clean-up and runs
// on every way out, in this order: impersonation ended, the saved window
// station set again (a station cannot be closed while it is the process's),
// SID copy freed, station, desktop and token closed.
class SecureStart {
 public:
  SecureStart(const SecurityApi& api, HANDLE heap) : api_(api), heap_(heap) {}
  ~SecureStart() {
    if (impersonating_) api_.RevertToSelf();
    if (savedStation_ != nullptr) api_.SetProcessWindowStation(savedStation_);
    sid_.Free();
    if (station_ != nullptr) api_.CloseWindowStation(station_);
    if (desktop_ != nullptr) api_.CloseDesktop(desktop_);
    token_.reset();
  }
  SecureStart(const SecureStart&) = delete;
  SecureStart& operator=(const SecureStart&) = delete;

  StepResult Run(const LaunchSettings& settings, const wchar_t* programPath,
                 CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait, DWORD* exitCode);

 private:
  StepResult OpenInteractiveDesktop();
  StepResult GrantAccess();

  const SecurityApi& api_;
  HANDLE heap_;
  UniqueKernelHandle token_;
  HWINSTA savedStation_ = nullptr;  // not closed: GetProcessWindowStation's handle
  HWINSTA station_ = nullptr;
  HDESK desktop_ = nullptr;
  HeapBlock sid_;
  bool impersonating_ = false;
};

StepResult SecureStart::OpenInteractiveDesktop() {
  HANDLE token = nullptr;
  if (!api_.OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token)) {
    return StepResult::LastError();
  }
  token_.reset(token);
  savedStation_ = api_.GetProcessWindowStation();
  if (savedStation_ == nullptr) return StepResult::LastError();
  station_ = api_.OpenWindowStationW(L"winsta0", FALSE, kStationAccess);
  if (station_ == nullptr) return StepResult::LastError();
  // OpenDesktopW looks in the process's own window station.
  if (!api_.SetProcessWindowStation(station_)) return StepResult::LastError();
  desktop_ = api_.OpenDesktopW(L"default", 0, FALSE, kDesktopAccess);
  if (desktop_ == nullptr) return StepResult::LastError();
  if (!api_.SetProcessWindowStation(savedStation_)) return StepResult::LastError();
  return StepResult::Success();
}

StepResult SecureStart::GrantAccess() {
  StepResult step = FindLogonSid(api_, heap_, token_.get(), &sid_);
  if (!step.ok) return step;
  step = GrantWindowStationAccess(api_, heap_, station_, sid_.get());
  if (!step.ok) return step;
  return GrantDesktopAccess(api_, heap_, desktop_, sid_.get());
}

StepResult SecureStart::Run(const LaunchSettings& settings, const wchar_t* programPath,
                            CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait,
                            DWORD* exitCode) {
  StepResult step = OpenInteractiveDesktop();
  if (!step.ok) return step;
  step = GrantAccess();
  if (!step.ok) return step;

  if (!api_.ImpersonateLoggedOnUser(token_.get())) return StepResult::LastError();
  impersonating_ = true;
  startup.lpDesktop = const_cast<wchar_t*>(kInteractiveDesktop);  // read, never written
  JoinCommandLine(programPath, arguments, arguments);  // fits: checked before the start began

  HeapBlock childEnvironment;
  if (settings.environment == ChildEnvironment::kSystemTemp) {
    step = BuildSystemTempEnvironment(heap_, &childEnvironment);
    if (!step.ok) return step;
  }
  const DWORD flags = childEnvironment ? CREATE_UNICODE_ENVIRONMENT : 0;
  ChildProcess child;
  step = CreateChild(arguments, startup, flags, childEnvironment.get(), &child);
  childEnvironment.Free();
  if (!step.ok) return step;

  if (!api_.RevertToSelf()) {
    // Going on would run the caller, and the clean-up after the child, under
    // a token that is not the process's own.
    const StepResult reverted = FailureOfLastCall();
    if (settings.endProcess != nullptr)
      settings.endProcess(reverted.error);
    else
      TerminateThisProcess(reverted.error);
    return reverted;  // only where a test's endProcess returns
  }
  impersonating_ = false;
  return WaitAndClose(settings, &child, wait, exitCode);
}

StepResult PlainStart(const LaunchSettings& settings, const wchar_t* programPath,
                      CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait,
                      DWORD* exitCode) {
  JoinCommandLine(programPath, arguments, arguments);  // fits: checked before
  ChildProcess child;
  StepResult step = CreateChild(arguments, startup, 0, nullptr, &child);
  if (!step.ok) return step;
  return WaitAndClose(settings, &child, wait, exitCode);
}

StepResult Launch(const LaunchSettings& settings, const wchar_t* programPath,
                  CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait,
                  DWORD* exitCode) {
  auto queryVersion = settings.queryVersion != nullptr ? settings.queryVersion : QueryWindowsVersion;
  WindowsVersion version;
  if (!queryVersion(&version)) return StepResult::LastError();
  // Checked before anything is changed: a cut line would start another program.
  CommandLineBuffer probe;
  if (!JoinCommandLine(programPath, arguments, probe)) {
    return StepResult::Failure(ERROR_FILENAME_EXCED_RANGE);
  }
  if (!TakesSecurePath(version)) return PlainStart(settings, programPath, arguments, startup, wait, exitCode);

  SecurityApi api(settings.api != nullptr ? *settings.api : ProcessSecurityApiTable());
  SecureStart start(api, settings.heap != nullptr ? settings.heap : GetProcessHeap());
  return start.Run(settings, programPath, arguments, startup, wait, exitCode);
}

}  // namespace

BOOL LaunchOnUserDesktop(const LaunchSettings& settings, const wchar_t* programPath,
                         CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait) {
  return LaunchOnUserDesktop(settings, programPath, arguments, startup, wait, nullptr);
}

BOOL LaunchOnUserDesktop(const LaunchSettings& settings, const wchar_t* programPath,
                         CommandLineBuffer& arguments, STARTUPINFOW& startup, bool wait,
                         DWORD* exitCode) {
  // Stored only here, after every owner of the start has been released, so
  // that no clean-up call can overwrite it.
  StepResult result = Launch(settings, programPath, arguments, startup, wait, exitCode);
  if (!result.ok) {
    SetLastError(result.error);
    return FALSE;
  }
  return TRUE;
}

BOOL LaunchOnUserDesktop(const wchar_t* programPath, CommandLineBuffer& arguments,
                         STARTUPINFOW& startup, bool wait) {
  return LaunchOnUserDesktop(LaunchSettings(), programPath, arguments, startup, wait, nullptr);
}

BOOL LaunchOnUserDesktop(const wchar_t* programPath, CommandLineBuffer& arguments,
                         STARTUPINFOW& startup, bool wait, DWORD* exitCode) {
  return LaunchOnUserDesktop(LaunchSettings(), programPath, arguments, startup, wait, exitCode);
}

BOOL LaunchOnUserDesktopWithSystemTemp(const wchar_t* programPath, CommandLineBuffer& arguments,
                                       STARTUPINFOW& startup, bool wait) {
  LaunchSettings settings;
  settings.environment = ChildEnvironment::kSystemTemp;
  return LaunchOnUserDesktop(settings, programPath, arguments, startup, wait);
}

}  // namespace sfx
