#include "engine/package_assembly.h"

#include <algorithm>
#include <vector>

#include "engine/entry_names.h"
#include "engine/pe_image.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sfx {

namespace {

// The package's byte sum must not depend on the two header fields that
// signing rewrites, so the stub copy carries them as zero (an unsigned
// program needs neither).
bool ClearSignatureFieldsInFile(File& target) {
  unsigned char headers[pe::kHeaderWindow];
  int64_t length = target.Length();
  if (length < 0) return false;
  size_t size = static_cast<size_t>(std::min<int64_t>(length, sizeof headers));
  if (!target.ReadAt(0, headers, size)) return false;
  if (!pe::ClearSignatureFields(headers, size)) return true;  // not a program image
  return target.Seek(0) && target.Write(headers, size) && target.SeekToEnd();
}

}  // namespace

int AssemblePackage(PackageArchive& archive, const void* stub, size_t stubSize,
                    const std::wstring& targetPath, ProgressCallback callback, void* context,
                    const std::wstring& splashPath) {
  if (archive.GetEntryCount() == 0) return kResultEmptyTable;
  File target = File::Create(targetPath);
  if (!target.IsOpen()) return kResultWriteFailed;
  bool written = target.Write(stub, stubSize);
#ifdef _WIN32
  if (written && !splashPath.empty()) {
    // The resource update rewrites the image, so the archive's offsets are
    // taken only after it.
    target.Close();
    AddSplashResource(targetPath, splashPath);
    target = File::OpenReadWrite(targetPath);
    written = target.IsOpen() && target.SeekToEnd();
  }
#else
  (void)splashPath;
#endif
  written = written && ClearSignatureFieldsInFile(target);
  int result = written ? archive.WriteArchive(target, callback, context) : kResultWriteFailed;
  target.Close();
  // A cancelled or broken build must not leave a file that looks like a package.
  if (archive.IsCancelled()) {
    DeleteFilePath(targetPath);
    return kResultSuccess;
  }
  if (result != kResultArchiveWritten) {
    DeleteFilePath(targetPath);
    return result;
  }
  return kResultSuccess;
}

#ifdef _WIN32

int BuildPackage(PackageArchive& archive, int stubResourceId, const std::wstring& targetPath,
                 ProgressCallback callback, void* context, const std::wstring& splashPath) {
  if (archive.GetEntryCount() == 0) return kResultEmptyTable;
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(stubResourceId & 0xFFFF), L"SFX_EXE");
  HGLOBAL loaded = info ? LoadResource(nullptr, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return kResultNoStubResource;
  return AssemblePackage(archive, bytes, SizeofResource(nullptr, info), targetPath, callback,
                         context, splashPath);
}

void AddSplashResource(const std::wstring& targetPath, const std::wstring& splashPath) {
  File splash = File::OpenRead(splashPath, Sharing::kExclusive);
  if (!splash.IsOpen()) return;
  int64_t length = splash.Length();
  if (length <= 0 || length > 0x7FFFFFFF) return;
  std::vector<char> bytes(static_cast<size_t>(length));
  if (!splash.ReadExact(bytes.data(), bytes.size())) return;
  HANDLE update = BeginUpdateResourceW(targetPath.c_str(), FALSE);
  if (!update) return;
  BOOL stored = UpdateResourceW(update, kSplashResourceType, kSplashResourceName,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                bytes.data(), static_cast<DWORD>(bytes.size()));
  EndUpdateResourceW(update, stored ? FALSE : TRUE);  // discard the update when storing failed
}

#endif

}  // namespace sfx
