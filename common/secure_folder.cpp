#include "common/secure_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "common/folder_tools.h"
#include "common/handle_files.h"
#include "common/upcase.h"

namespace sfx {

namespace {

bool Identify(const std::wstring& path, DWORD flags, BY_HANDLE_FILE_INFORMATION* info) {
  UniqueFileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                                      nullptr));
  return handle && GetFileInformationByHandle(handle.get(), info);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a level of a chain is opened with: enough to pass through it, read
// its owner, and (where granted) create the next level in it.
constexpr ACCESS_MASK kLevelAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

bool EqualUpcased(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         CompareUpcased(std::u16string(a.begin(), a.end()), std::u16string(b.begin(), b.end())) == 0;
}

bool IsGoneError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The owner of the open `handle` (opened with READ_CONTROL) is trusted.
bool HasTrustedOwner(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  UniqueLocalMemory held(descriptor);
  return owner != nullptr && IsTrustedLinkOwner(owner);
}

// With FILE_ADD_SUBDIRECTORY where the user has it, so that the next level
// can be created in it; without it elsewhere.
UniqueFileHandle OpenLevelHandle(HANDLE parent, const std::wstring& name, ChildOpen how) {
  UniqueFileHandle level = OpenChild(parent, name, how, kLevelAccess | FILE_ADD_SUBDIRECTORY, kShareAll);
  if (level || GetLastError() != ERROR_ACCESS_DENIED) return level;
  return OpenChild(parent, name, how, kLevelAccess, kShareAll);
}

enum class LevelResult { kOpened, kMissing, kRefused };

// Opens the level `name` below the held `parent`, whose final path is
// `parentFinal` (empty where the system gives none).
LevelResult OpenLevel(HANDLE parent, const std::wstring& parentFinal, const std::wstring& name,
                      UniqueFileHandle* out) {
  UniqueFileHandle level = OpenLevelHandle(parent, name, ChildOpen::kExisting);
  if (!level) return IsGoneError(GetLastError()) ? LevelResult::kMissing : LevelResult::kRefused;
  HandleNode node;
  if (!QueryHandleNode(level.get(), &node)) return LevelResult::kRefused;
  if (node.isLink()) {
    // A junction or link that only an administrator could have made (the
    // system's own, a mount point) leads on; any other could be retargeted
    // by the user who made it at any time.
    if (!HasTrustedOwner(level.get())) return LevelResult::kRefused;
    level = OpenLevelHandle(parent, name, ChildOpen::kFollowLink);
    if (!level || !QueryHandleNode(level.get(), &node) || !node.isFolder() || node.isLink())
      return LevelResult::kRefused;
  } else {
    if (!node.isFolder()) return LevelResult::kRefused;
    // A system that shows a link of its own kind as a plain folder (Wine's
    // host links) still gives it away by where the handle really is.
    const std::wstring final = FinalPathOf(level.get());
    if (!parentFinal.empty() && !final.empty()) {
      const std::wstring expected =
          parentFinal + (parentFinal.back() == L'\\' ? L"" : L"\\") + name;
      if (!EqualUpcased(final, expected)) return LevelResult::kRefused;
    }
  }
  *out = std::move(level);
  return LevelResult::kOpened;
}

}  // namespace

TokenFacts ProcessTokenFacts() {
  TokenFacts facts;
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return facts;
  UniqueKernelHandle token(rawToken);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) {
    facts.elevated = elevation.TokenIsElevated != 0;
  } else {
    // Before Windows Vista: an administrator's token is always full.
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(sid);
    BOOL member = FALSE;
    facts.elevated = CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize) &&
                     CheckTokenMembership(nullptr, sid, &member) && member;
  }
  size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size < sizeof(TOKEN_USER)) return facts;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return facts;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return facts;
  UniqueLocalMemory owner(text);
  facts.userSid = text;
  return facts;
}

std::wstring WorkFolderSecurity(const TokenFacts& token) {
  if (token.elevated || token.userSid.empty()) return kAdminOwnedFolderSecurity;
  return std::wstring(kAdminOwnedFolderSecurity) + L"(A;OICI;FA;;;" + token.userSid + L")";
}

std::wstring WorkFolderSecurity() { return WorkFolderSecurity(ProcessTokenFacts()); }

bool IsTrustedLinkOwner(PSID owner) {
  if (owner == nullptr || !IsValidSid(owner)) return false;
  for (WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    if (CreateWellKnownSid(type, nullptr, sid, &size) && EqualSid(owner, sid)) return true;
  }
  // NT SERVICE\TrustedInstaller, which owns the system's own files and links.
  PSID installer = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                              &installer))
    return false;
  UniqueLocalMemory held(installer);
  return EqualSid(owner, installer) != FALSE;
}

FolderChain OpenFolderChain(const std::wstring& text) {
  FolderChain chain;
  const std::wstring full = FullPath(text);
  // The volume root ("C:\") or the share ("\\server\share"): where the
  // walk begins.
  size_t rest = std::wstring::npos;
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
    rest = 3;
  } else if (full.compare(0, 2, L"\\\\") == 0) {
    const size_t share = full.find(L'\\', 2);
    if (share == std::wstring::npos || share == 2 || share + 1 >= full.size()) return chain;
    const size_t end = full.find(L'\\', share + 1);
    rest = end == std::wstring::npos ? full.size() : end + 1;
  } else {
    return chain;
  }
  std::wstring root = full.substr(0, rest);
  if (root.size() > 3 && root.back() == L'\\') root.pop_back();
  UniqueFileHandle level(CreateFileW(ExtendedPath(root).c_str(), kLevelAccess | FILE_ADD_SUBDIRECTORY,
                                     kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!level)
    level.reset(CreateFileW(ExtendedPath(root).c_str(), kLevelAccess, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!level) return chain;
  chain.path = root;
  std::vector<std::wstring> names;
  for (size_t start = rest; start < full.size();) {
    const size_t end = full.find(L'\\', start);
    const std::wstring name = full.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!name.empty()) names.push_back(name);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  std::wstring final = FinalPathOf(level.get());
  for (size_t i = 0; i < names.size(); ++i) {
    UniqueFileHandle next;
    const LevelResult result = OpenLevel(level.get(), final, names[i], &next);
    if (result == LevelResult::kRefused) return FolderChain();
    if (result == LevelResult::kMissing) {
      chain.status = ChainStatus::kMissing;
      chain.missingLevels.assign(names.begin() + static_cast<std::ptrdiff_t>(i), names.end());
      chain.last = std::move(level);
      return chain;
    }
    level = std::move(next);
    final = FinalPathOf(level.get());
    chain.path += (chain.path.back() == L'\\' ? L"" : L"\\") + names[i];
  }
  chain.status = ChainStatus::kOpened;
  chain.last = std::move(level);
  return chain;
}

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
