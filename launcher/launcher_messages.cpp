/*
 * Shows a string-table text under a caption derived from the running program's path.
 */
#include "launcher/launcher_messages.h"

#include "framework/message_box.h"
#include "framework/strings.h"

namespace sfx {

namespace {

std::wstring ModulePath() {
  // Any length: the caption is text, not a path the program opens.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  // GetModuleFileNameW returns 0 on failure and the buffer size when it truncates; both give an
  // empty path, hence an empty caption.
  path.resize(length < path.size() ? length : 0);
  return path;
}

}  // namespace

std::wstring CaptionFromModulePath(const std::wstring& modulePath) {
  const size_t slash = modulePath.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
  // The folder is already cut off, so a dot in its name does not count: C:\my.pkg\wizstart gives
  // wizstart.
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

void ShowLauncherMessage(HWND owner, UINT id, const std::wstring& argument) {
  ShowMessageBox(owner, LoadFormattedString(id, argument), CaptionFromModulePath(ModulePath()),
                 MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace sfx
