// Shows one message of a program, for screenshots of every message in every
// language: the text is string ID of MODULE's string table in the user's
// language (Wine follows LC_ALL), with sample values for %1, %2 and %3.
//   message_gallery MODULE ID CAPTION_ID|-|=TEXT [ICON [FIRST [SECOND [THIRD]]]]
// CAPTION_ID is a string id of the same table (its %1 is the product name),
// "-" an empty caption, "=TEXT" a literal caption; ICON is "warning"
// (default), "error" or "question". FIRST, SECOND and THIRD are the values of
// %1, %2 and %3 as the program would fill them in; "!N" stands for the
// system's text for error N in the user's language, as the stub shows it,
// "#N" for N bytes as the stub shows a disk-space figure ("153,0" in German).
// Without them the placeholders get a product name, a folder and a size.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/unique_handle.h"
#include "framework/strings.h"
#include "stub/disk_space.h"

namespace {

const wchar_t kProductName[] = L"Corvanta 12";

std::wstring ModuleString(HMODULE module, UINT id) {
  const wchar_t* text = nullptr;
  int length = LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

UINT IconFlags(const std::wstring& icon) {
  if (icon == L"error") return MB_OK | MB_ICONERROR;
  if (icon == L"question") return MB_YESNO | MB_ICONQUESTION;
  return MB_OK | MB_ICONEXCLAMATION;
}

std::wstring SampleValue(const wchar_t* argument) {
  if (argument[0] == L'!') return sfx::SystemErrorText(static_cast<DWORD>(_wtoi(argument + 1)));
  if (argument[0] == L'#') return sfx::RequiredSpaceText(_wtoi64(argument + 1), sfx::UserDecimalSeparator());
  return argument;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  sfx::UniqueLocalMemory argvBlock(CommandLineToArgvW(GetCommandLineW(), &argc));
  auto** argv = static_cast<wchar_t**>(argvBlock.get());
  if (!argv || argc < 4) return 2;
  sfx::UniqueModule module(LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return 3;
  std::wstring values[3] = {kProductName, L"C:\\users\\Public\\Temp\\Corvanta 12",
                            sfx::RequiredSpaceText(160500000, sfx::UserDecimalSeparator())};
  if (argc > 5) {
    for (int i = 0; i < 3; ++i) values[i] = 5 + i < argc ? SampleValue(argv[5 + i]) : std::wstring();
  }
  std::wstring text = sfx::ReplacePlaceholders(
      ModuleString(module.get(), static_cast<UINT>(_wtoi(argv[2]))), values[0], values[1], values[2]);
  std::wstring caption = argv[3];
  if (caption == L"-") caption.clear();
  else if (caption[0] == L'=') caption.erase(0, 1);
  else caption = sfx::ReplacePlaceholders(ModuleString(module.get(), static_cast<UINT>(_wtoi(argv[3]))), kProductName);
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), IconFlags(argc > 4 ? argv[4] : L""));
  return 0;
}
