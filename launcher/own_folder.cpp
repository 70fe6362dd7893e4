#include "launcher/own_folder.h"

#include "common/secure_folder.h"
#include "launcher/path_limit.h"

namespace sfx {

bool CreateOwnFolder(const std::wstring& folder, HeldTree* tree) {
  const size_t cut = folder.rfind(L'\\');
  if (!FitsPathBuffer(folder) || cut == std::wstring::npos || cut + 1 == folder.size()) return false;
  FolderChain parent = OpenFolderChain(folder.substr(0, cut == 2 ? 3 : cut));
  if (parent.status != ChainStatus::kOpened) return false;
  const std::wstring name = folder.substr(cut + 1);
  const std::wstring security = WorkFolderSecurity();
  // Creating is the test: it fails when anything stands there already.
  UniqueFileHandle held = CreateHeldFolder(
      parent.last.get(), name, security.c_str(),
      FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
          FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!held || !StartHeldTree(std::move(parent.last), name, folder, held.get(), tree)) return false;
  // Without DELETE access: with it, every other open (Java listing its
  // runtime, a current-folder change) would have to share deletion, which
  // those do not. The removal takes DELETE relative to the parent, checking
  // that the folder there is still this one (RemoveHeldTree).
  tree->held = std::move(held);
  tree->deletable = false;
  return true;
}

}  // namespace sfx
