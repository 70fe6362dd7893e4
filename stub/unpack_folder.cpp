#include "stub/unpack_folder.h"

#include "common/folder_tools.h"
#include "common/secure_folder.h"
#include "common/text.h"

namespace sfx {

UnpackFolder CreateNewUnpackFolder(const std::wstring& chosen, const wchar_t* security) {
  // The folder is created by its literal name below, so the name is first
  // read the way the rest of the run (and the user) will name it.
  const std::wstring base = FullPath(chosen);
  const size_t cut = base.rfind(L'\\');
  if (cut == std::wstring::npos || cut + 1 == base.size()) return {};
  // "C:\" keeps its backslash: "C:" alone would be the drive's current folder.
  const std::wstring parentPath = base.substr(0, cut == 2 ? 3 : cut);
  const std::wstring leaf = base.substr(cut + 1);
  // Every name is tried in the one parent opened here, so each try means
  // the same place.
  UniqueFileHandle parent(CreateFileW(parentPath.c_str(), FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!parent) return {};
  for (int number = 1; number <= kLastUnpackFolderNumber; ++number) {
    const std::wstring name =
        number == 1 ? leaf : leaf + L" (" + DecimalText(static_cast<uint64_t>(number)) + L")";
    UniqueFileHandle held = CreateHeldFolder(parent.get(), name, security, kUnpackFolderAccess,
                                             kUnpackFolderSharing);
    if (held) return {base.substr(0, cut + 1) + name, std::move(held)};
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace sfx
