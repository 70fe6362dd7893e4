// recorder: a stand-in for a program that the installer starts (a package's
// setup program, the Java launcher under the name javaw.exe). It writes down
// how it was started, in UTF-8, one "key=value" line each, and ends:
//
//   module=<its own file, GetModuleFileNameW>
//   commandline=<GetCommandLineW, unchanged>
//   argc=<number of arguments, CommandLineToArgvW>
//   arg0=... argN=...
//   currentdir=<current directory>
//   desktop=<the desktop named in its startup record; empty when none>
//   TEMP=<value>  TMP=<value>  and each variable of SFX_RECORD_VARS;
//   a variable that is not set is written as its name alone.
//
// Told by its environment:
//   SFX_RECORD_FILE       the record's path; default: its own path + ".record.txt"
//   SFX_RECORD_WAIT_MS    milliseconds to wait before writing and ending (0)
//   SFX_RECORD_VARS       further variables to record, separated by ';'
//   SFX_RECORD_EXIT_CODE  its exit code (0)
//   SFX_RECORD_LEAVE      names of files to leave in its current directory,
//                         separated by ';', created through "\\?\" paths, so
//                         they may end in a dot or a blank as Win32 names
//                         cannot
//
// The record appears whole or not at all (written aside, then renamed), so a
// test that finds it may read it at once.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "common/text.h"
#include "common/unique_handle.h"

namespace {

std::wstring Variable(const wchar_t* name, bool* set) {
  DWORD units = GetEnvironmentVariableW(name, nullptr, 0);
  *set = units > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  if (units == 0) return std::wstring();
  std::wstring value(units, L'\0');
  DWORD length = GetEnvironmentVariableW(name, &value[0], units);
  value.resize(length < units ? length : 0);
  return value;
}

std::wstring Variable(const wchar_t* name) {
  bool set = false;
  return Variable(name, &set);
}

std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

std::wstring CurrentDirectory() {
  DWORD units = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(units, L'\0');
  DWORD length = GetCurrentDirectoryW(units, &dir[0]);
  dir.resize(length < units ? length : 0);
  return dir;
}

void AddVariable(std::wstring* record, const std::wstring& name) {
  bool set = false;
  std::wstring value = Variable(name.c_str(), &set);
  *record += set ? name + L"=" + value + L"\n" : name + L"\n";
}

std::wstring MakeRecord(const std::wstring& module) {
  std::wstring record = L"module=" + module + L"\n";
  record += L"commandline=" + std::wstring(GetCommandLineW()) + L"\n";
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  record += L"argc=" + std::to_wstring(argv != nullptr ? argc : 0) + L"\n";
  for (int i = 0; argv != nullptr && i < argc; ++i) {
    record += L"arg" + std::to_wstring(i) + L"=" + argv[i] + L"\n";
  }
  if (argv != nullptr) LocalFree(argv);
  record += L"currentdir=" + CurrentDirectory() + L"\n";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  GetStartupInfoW(&startup);
  record += L"desktop=" + std::wstring(startup.lpDesktop != nullptr ? startup.lpDesktop : L"") + L"\n";

  AddVariable(&record, L"TEMP");
  AddVariable(&record, L"TMP");
  std::wstring extra = Variable(L"SFX_RECORD_VARS");
  size_t start = 0;
  while (start < extra.size()) {
    size_t end = extra.find(L';', start);
    if (end == std::wstring::npos) end = extra.size();
    if (end > start) AddVariable(&record, extra.substr(start, end - start));
    start = end + 1;
  }
  return record;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  const std::wstring aside = path + L".partial";
  {
    sfx::UniqueFileHandle file(CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
      return false;
    }
  }
  return MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Creates each file of SFX_RECORD_LEAVE in the current directory, as a setup
// program leaving odd names behind would.
void LeaveFiles() {
  const std::wstring names = Variable(L"SFX_RECORD_LEAVE");
  const std::wstring folder = L"\\\\?\\" + CurrentDirectory() + L"\\";
  size_t start = 0;
  while (start < names.size()) {
    size_t end = names.find(L';', start);
    if (end == std::wstring::npos) end = names.size();
    if (end > start) {
      sfx::UniqueFileHandle file(CreateFileW((folder + names.substr(start, end - start)).c_str(),
                                             GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    start = end + 1;
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const DWORD waitMs = wcstoul(Variable(L"SFX_RECORD_WAIT_MS").c_str(), nullptr, 10);
  if (waitMs > 0) Sleep(waitMs);
  LeaveFiles();

  const std::wstring module = ModulePath();
  std::wstring target = Variable(L"SFX_RECORD_FILE");
  if (target.empty()) target = module + L".record.txt";
  const bool written = WriteWhole(target, sfx::WideToUtf8(MakeRecord(module)));

  const std::wstring exitCode = Variable(L"SFX_RECORD_EXIT_CODE");
  if (!exitCode.empty()) return static_cast<int>(wcstoul(exitCode.c_str(), nullptr, 10));
  return written ? 0 : 1;
}
