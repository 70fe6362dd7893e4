/*
 * Derives the wizard's argument text and folders by string work alone; the disk is not consulted.
 */
#include "launcher/command_arguments.h"

namespace sfx {

std::wstring QuoteExtraArguments(const wchar_t* const* argv, int argc) {
  std::wstring extra;
  for (int i = 1; i < argc; ++i) {
    extra += L" \"";
    extra += argv[i];
    extra += L'"';
  }
  return extra;
}

std::wstring LauncherFolderFrom(const std::wstring& argument0, const std::wstring& ownModulePath) {
  size_t cut = argument0.rfind(L'\\');
  // For C:\wizstart.exe the backslash is at index 2, so "C:" remains, which WorkingFolderFor turns
  // into "C:\".
  if (cut != std::wstring::npos) return argument0.substr(0, cut);
  cut = ownModulePath.rfind(L'\\');
  if (cut != std::wstring::npos) return ownModulePath.substr(0, cut);
  return argument0;
}

std::wstring WorkingFolderFor(const std::wstring& launcherFolder) {
  if (launcherFolder.size() == 2 && launcherFolder[1] == L':') return launcherFolder + L"\\";
  return launcherFolder;
}

}  // namespace sfx
