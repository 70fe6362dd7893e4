// Stand-in stub until the unpack dialog lands: checks its own archive and
// extracts it below %TMP%.
#include <windows.h>

#include "engine/package_archive.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sfx::PackageArchive archive;
  if (!archive.IsValid(false)) return 1;
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n == 0 || n >= MAX_PATH) return 1;
  return archive.ExtractAll(std::wstring(temp) + L"sfxstub", nullptr, nullptr) == sfx::kResultSuccess ? 0 : 1;
}
