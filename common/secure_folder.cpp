#include "common/secure_folder.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "common/handle_files.h"

namespace sfx {

namespace {

bool Identify(const std::wstring& path, DWORD flags, BY_HANDLE_FILE_INFORMATION* info) {
  UniqueFileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                                      nullptr));
  return handle && GetFileInformationByHandle(handle.get(), info);
}

}  // namespace

bool CreateFolderWithSecurity(const std::wstring& path, const wchar_t* security) {
  if (security == nullptr) return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  UniqueLocalMemory owner(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  // Creating is the test: between a look and a creation another process
  // could make the folder, and it would then count as this run's.
  if (CreateDirectoryW(path.c_str(), &attributes)) return true;
  const DWORD error = GetLastError();
  owner.reset();
  SetLastError(error);  // callers tell "already exists" from other failures
  return false;
}

UniqueFileHandle CreateHeldFolder(HANDLE parent, const std::wstring& name, const wchar_t* security,
                                  ACCESS_MASK access, DWORD share) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (security != nullptr &&
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return UniqueFileHandle();
  }
  UniqueLocalMemory owner(descriptor);
  UniqueFileHandle folder = OpenChild(parent, name, ChildOpen::kNewFolder, access, share, descriptor);
  const DWORD error = GetLastError();
  owner.reset();
  SetLastError(error);  // callers tell "already exists" from other failures
  return folder;
}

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

std::wstring UserOnlySecurity() {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return std::wstring();
  UniqueKernelHandle token(rawToken);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size < sizeof(TOKEN_USER)) return std::wstring();
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return std::wstring();
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return std::wstring();
  UniqueLocalMemory owner(text);
  // P: nothing inherited from the shared parent; OICI: files and folders
  // made inside get the same entries.
  return L"D:P(A;OICI;FA;;;" + std::wstring(text) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

}  // namespace sfx
