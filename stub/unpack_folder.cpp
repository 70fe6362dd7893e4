#include "stub/unpack_folder.h"

#include <windows.h>

#include "common/text.h"

namespace sfx {

std::wstring CreateNewUnpackFolder(const std::wstring& chosen) {
  std::wstring base = chosen;
  while (base.size() > 3 && base.back() == L'\\') base.pop_back();
  for (int number = 1; number <= kLastUnpackFolderNumber; ++number) {
    const std::wstring candidate =
        number == 1 ? base : base + L" (" + DecimalText(static_cast<uint64_t>(number)) + L")";
    // Creating is the test: between a look and a creation another process
    // could make the folder, and it would then count as this run's.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  }
  return std::wstring();
}

}  // namespace sfx
