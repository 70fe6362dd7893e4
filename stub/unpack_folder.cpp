#include "stub/unpack_folder.h"

#include <ntsecapi.h>

#include "common/folder_tools.h"
#include "common/run_name.h"
#include "common/secure_folder.h"
#include "common/text.h"

namespace sfx {

namespace {

// Creates `name` in `parent` held as the unpack folder and its levels are.
UniqueFileHandle CreateLevel(HANDLE parent, const std::wstring& name, const wchar_t* security) {
  return CreateHeldFolder(parent, name, security, kUnpackFolderAccess, kUnpackFolderSharing);
}

// Undoes what a failed creation made.
UnpackFolder Abandon(UnpackFolder& made) {
  made.levels.clear();
  RemoveHeldTree(made.cleanup);
  return {};
}

}  // namespace

std::wstring UnguessableFolderName(const std::wstring& leaf) {
  unsigned char bytes[8] = {};
  // A name someone else could compute in advance could be taken in advance.
  RtlGenRandom(bytes, sizeof(bytes));
  std::wstring suffix;
  for (unsigned char byte : bytes) {
    suffix += L"0123456789ABCDEF"[byte >> 4];
    suffix += L"0123456789ABCDEF"[byte & 0xF];
  }
  return leaf + L" (" + ThisRunName() + L"-" + suffix + L")";
}

UnpackFolder CreateNewUnpackFolder(const std::wstring& chosen, const wchar_t* security) {
  // The folder is created by its literal name below, so the name is first
  // read the way the rest of the run (and the user) will name it.
  const std::wstring base = FullPath(chosen);
  const size_t cut = base.rfind(L'\\');
  if (cut == std::wstring::npos || cut + 1 == base.size()) return {};
  // "C:\" keeps its backslash: "C:" alone would be the drive's current folder.
  FolderChain chain = OpenFolderChain(base.substr(0, cut == 2 ? 3 : cut));
  if (chain.status == ChainStatus::kRefused) return {};
  const std::wstring leaf = base.substr(cut + 1);

  UnpackFolder made;
  std::wstring path = chain.path;
  HANDLE parent = chain.last.get();
  const auto below = [](const std::wstring& folder, const std::wstring& name) {
    return folder + (folder.back() == L'\\' ? L"" : L"\\") + name;
  };
  for (const std::wstring& name : chain.missingLevels) {
    UniqueFileHandle level = CreateLevel(parent, name, security);
    if (!level) return Abandon(made);
    path = below(path, name);
    if (made.levels.empty() &&
        !StartHeldTree(std::move(chain.last), name, path, level.get(), &made.cleanup)) {
      return {};
    }
    parent = level.get();
    made.levels.push_back(std::move(level));
  }
  // Every name is tried in the one parent opened here, so each try means
  // the same place.
  for (int number = 1; number <= kLastUnpackFolderNumber + 1; ++number) {
    const std::wstring name =
        number == 1 ? leaf
        : number <= kLastUnpackFolderNumber
            ? leaf + L" (" + DecimalText(static_cast<uint64_t>(number)) + L")"
            : UnguessableFolderName(leaf);
    UniqueFileHandle held = CreateLevel(parent, name, security);
    if (!held) {
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
      continue;
    }
    made.path = below(path, name);
    if (made.levels.empty() &&
        !StartHeldTree(std::move(chain.last), name, made.path, held.get(), &made.cleanup)) {
      return {};
    }
    made.held = std::move(held);
    return made;
  }
  return Abandon(made);
}

}  // namespace sfx
