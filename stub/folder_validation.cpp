#include "stub/folder_validation.h"

#include <windows.h>

#include "common/file_layer.h"
#include "common/folder_chain.h"
#include "common/folder_tools.h"
#include "stub/resource.h"
#include "stub/stub_messages.h"

namespace sfx {

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Removes the folder the test made; may fail harmlessly.
void RemoveTestFolder(const std::wstring& folder) {
  DeleteFolderTree(folder);
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

bool HasUnpackFolderForm(const std::wstring& text) {
  if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\') return true;
  return text.size() >= 2 && text[1] == L':' && IsAsciiLetter(text[0]);
}

bool CanUnpackInto(const std::wstring& text) {
  if (!HasUnpackFolderForm(text)) return false;
  if (IsExistingFolder(text)) return true;
  // Creating the folder is the one reliable test of the name and the rights.
  CreateFolderChain(text);
  const bool created = IsExistingFolder(text);
  RemoveTestFolder(text);
  return created;
}

bool ValidateFolder(const StubState& state, const std::wstring& text) {
  if (CanUnpackInto(text)) return true;
  ShowStubMessage(state, IDS_INVALID_FOLDER, MB_OK | MB_ICONERROR);
  return false;
}

}  // namespace sfx
