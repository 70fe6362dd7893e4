#include "launcher/own_folder.h"

#include "common/secure_folder.h"
#include "launcher/path_limit.h"

namespace sfx {

// Protected (P): the shared parent's entries are not inherited. Inside, files
// and folders (OICI) inherit: Builtin Administrators and SYSTEM full access,
// Builtin Users read and execute.
const wchar_t kOwnFolderSecurity[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)";

bool CreateOwnFolder(const std::wstring& folder) {
  // CreateFolderWithSecurity fails when anything stands there already.
  return FitsPathBuffer(folder) && CreateFolderWithSecurity(folder, kOwnFolderSecurity) &&
         IsRealFolder(folder);
}

}  // namespace sfx
