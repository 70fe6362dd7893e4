#include "launcher/own_folder.h"

#include "common/secure_folder.h"
#include "launcher/path_limit.h"

namespace sfx {

bool CreateOwnFolder(const std::wstring& folder) {
  // CreateFolderWithSecurity fails when anything stands there already.
  return FitsPathBuffer(folder) && CreateFolderWithSecurity(folder, kOwnFolderSecurity) &&
         IsRealFolder(folder);
}

}  // namespace sfx
