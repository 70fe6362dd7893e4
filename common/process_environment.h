// What a program reads from its process: environment variables, the
// temporary folders and the current folder. Windows only.
#pragma once
#include <string>

namespace sfx {

// The value of environment variable `name`; false (and `*value` untouched)
// when it is not set.
bool ReadEnvironment(const wchar_t* name, std::wstring* value);
// The value, or empty when it is not set.
std::wstring EnvironmentValue(const wchar_t* name);

// The user's temporary folder: TMP, or GetTempPathW's folder (without its
// trailing backslash) when TMP is not set. Empty when neither gives one.
std::wstring UserTempFolder();

// The system's own temporary folder: `systemRoot` + "\Temp". When
// `systemRoot` is null, empty, or too long for the result to fit 259
// characters, `windowsFolder` + "\Temp" instead. Empty when neither fits.
std::wstring SystemTempFolderFor(const wchar_t* systemRoot, const std::wstring& windowsFolder);
// The same for this process: SystemRoot from its environment, the folder
// from GetWindowsDirectoryW as the fall-back.
std::wstring SystemTempFolder();

// The process's current folder; empty when it cannot be read.
std::wstring CurrentFolder();

// Makes a folder current for its lifetime and the previous one current again
// at its end. The current folder is process-wide: callers make sure nothing
// else depends on it meanwhile.
class CurrentFolderScope {
 public:
  explicit CurrentFolderScope(const std::wstring& folder);
  ~CurrentFolderScope();
  CurrentFolderScope(const CurrentFolderScope&) = delete;
  CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

  // Whether `folder` became current.
  bool entered() const { return entered_; }

 private:
  std::wstring saved_;
  bool entered_ = false;
};

}  // namespace sfx
