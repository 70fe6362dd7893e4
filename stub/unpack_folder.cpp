#include "stub/unpack_folder.h"

#include <windows.h>

#include "common/secure_folder.h"
#include "common/text.h"

namespace sfx {

std::wstring CreateNewUnpackFolder(const std::wstring& chosen, const wchar_t* security) {
  std::wstring base = chosen;
  while (base.size() > 3 && base.back() == L'\\') base.pop_back();
  for (int number = 1; number <= kLastUnpackFolderNumber; ++number) {
    const std::wstring candidate =
        number == 1 ? base : base + L" (" + DecimalText(static_cast<uint64_t>(number)) + L")";
    if (CreateFolderWithSecurity(candidate, security)) return candidate;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  }
  return std::wstring();
}

}  // namespace sfx
