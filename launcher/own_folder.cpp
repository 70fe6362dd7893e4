#include "launcher/own_folder.h"

#include <windows.h>
#include <sddl.h>

#include "common/folder_tools.h"
#include "common/unique_handle.h"
#include "launcher/path_limit.h"

namespace sfx {

// Protected (P): the shared parent's entries are not inherited. Inside, files
// and folders (OICI) inherit: Builtin Administrators and SYSTEM full access,
// Builtin Users read and execute.
const wchar_t kOwnFolderSecurity[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)";

namespace {

bool CreateWithOwnAcl(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnFolderSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  UniqueLocalMemory owner(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  // Fails when something appeared in between: then the place is not ours.
  return CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

bool Identify(const std::wstring& path, DWORD flags, BY_HANDLE_FILE_INFORMATION* info) {
  UniqueFileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                                      nullptr));
  return handle && GetFileInformationByHandle(handle.get(), info);
}

// A real folder: the entry itself (opened without following a link) is a
// folder without a reparse point, and following the path leads to that same
// entry. The attribute alone is not trusted: a system may show a link of its
// own kind as a plain folder.
bool IsRealFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION entry = {};
  BY_HANDLE_FILE_INFORMATION followed = {};
  if (!Identify(path, FILE_FLAG_OPEN_REPARSE_POINT, &entry) || !Identify(path, 0, &followed))
    return false;
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         entry.dwVolumeSerialNumber == followed.dwVolumeSerialNumber &&
         entry.nFileIndexHigh == followed.nFileIndexHigh &&
         entry.nFileIndexLow == followed.nFileIndexLow;
}

}  // namespace

bool MakeOwnFolder(const std::wstring& folder) {
  // Whatever stood there goes first, a link as a link (never entered).
  return FitsPathBuffer(folder) && RemoveTree(folder) && CreateWithOwnAcl(folder) &&
         IsRealFolder(folder);
}

}  // namespace sfx
