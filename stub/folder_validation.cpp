#include "stub/folder_validation.h"

#include <windows.h>

#include <vector>

#include "common/secure_folder.h"
#include "stub/resource.h"
#include "stub/stub_messages.h"

namespace sfx {

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "\\server\share" with both names present; more may follow after a backslash.
bool IsNetworkPathForm(const std::wstring& text) {
  if (text.compare(0, 2, L"\\\\") != 0) return false;
  const size_t shareStart = text.find(L'\\', 2);
  if (shareStart == std::wstring::npos || shareStart == 2) return false;
  return shareStart + 1 < text.size() && text[shareStart + 1] != L'\\';
}

}  // namespace

bool HasUnpackFolderForm(const std::wstring& text) {
  if (IsNetworkPathForm(text)) return true;
  return text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == L':' && text[2] == L'\\';
}

bool CanUnpackInto(const std::wstring& text) {
  // Nothing is created to try: the unpack creates the missing levels itself
  // (and reports a failure with the same message), and keeps them.
  return HasUnpackFolderForm(text) && OpenFolderChain(text).status != ChainStatus::kRefused;
}

bool ValidateFolder(const StubState& state, const std::wstring& text) {
  if (CanUnpackInto(text)) return true;
  ShowStubMessage(state, IDS_INVALID_FOLDER, MB_OK | MB_ICONERROR);
  return false;
}

}  // namespace sfx
