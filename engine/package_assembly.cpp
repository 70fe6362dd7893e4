#include "engine/package_assembly.h"

#include <algorithm>
#include <vector>

#include "common/replacing_file.h"
#include "common/whole_file.h"
#include "engine/entry_names.h"
#include "engine/pe_image.h"
#include "engine/resource_tree.h"
#include "engine/resource_update.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sfx {

namespace {

// Empty when the splash cannot be read or is empty.
std::vector<uint8_t> ReadSplash(const std::wstring& splashPath) {
  std::vector<uint8_t> gif;
  if (!ReadWholeFile(splashPath, &gif, Sharing::kExclusive)) gif.clear();
  return gif;
}

// The resource names are plain ASCII.
std::u16string AsUtf16(const wchar_t* text) {
  std::u16string units;
  for (; *text != L'\0'; ++text) units.push_back(static_cast<char16_t>(*text));
  return units;
}

}  // namespace

pe::PeResult StoreSplash(std::vector<uint8_t>* stub, const std::vector<uint8_t>& gif) {
  pe::Resource splash;
  splash.type = pe::ResourceName::Text(AsUtf16(kSplashResourceType));
  splash.name = pe::ResourceName::Text(AsUtf16(kSplashResourceName));
  splash.language = 0x0400;
  splash.bytes = gif;
  return pe::SetResource(stub, splash);
}

bool HasSplash(const uint8_t* image, size_t size) {
  pe::PeImage parsed;
  if (pe::PeImage::Parse(image, size, &parsed) != pe::PeResult::kOk) return false;
  std::vector<pe::Resource> resources;
  if (pe::ReadResources(parsed, &resources) != pe::PeResult::kOk) return false;
  const pe::ResourceName type = pe::ResourceName::Text(AsUtf16(kSplashResourceType));
  const pe::ResourceName name = pe::ResourceName::Text(AsUtf16(kSplashResourceName));
  return std::any_of(resources.begin(), resources.end(), [&](const pe::Resource& r) {
    return pe::SameName(r.type, type) && pe::SameName(r.name, name);
  });
}

bool AddSplashResource(const std::wstring& targetPath, const std::wstring& splashPath) {
  std::vector<uint8_t> gif = ReadSplash(splashPath);
  std::vector<uint8_t> image;
  return !gif.empty() && ReadWholeFile(targetPath, &image) &&
         StoreSplash(&image, gif) == pe::PeResult::kOk && WriteWholeFile(targetPath, image);
}

int AssemblePackage(PackageArchive& archive, const void* stub, size_t stubSize,
                    const std::wstring& targetPath, ProgressCallback callback, void* context,
                    const std::wstring& splashPath) {
  if (archive.GetEntryCount() == 0) return kResultEmptyTable;
  // The builders refuse such a target with a message first; this keeps an
  // input from being replaced whoever calls.
  std::wstring input;
  if (archive.CheckTarget(targetPath, &input) != TargetClash::kNone) return kResultWriteFailed;
  const uint8_t* stubBytes = static_cast<const uint8_t*>(stub);
  std::vector<uint8_t> image(stubBytes, stubBytes + stubSize);
  // The splash goes into the image before it is written, so the archive's
  // offsets follow the grown image.
  if (!splashPath.empty()) {
    const std::vector<uint8_t> gif = ReadSplash(splashPath);
    if (!gif.empty()) StoreSplash(&image, gif);
  }
  // Written beside the target and moved into its place only when complete:
  // whatever stood there survives a failure or a cancel.
  ReplacingFile target;
  if (!target.Begin(targetPath)) {
    archive.NoteWriteFailure(WriteProblem::kCreateFailed, targetPath, target.Reason());
    return kResultWriteFailed;
  }
  // The package's byte sum must not depend on the two header fields that
  // signing rewrites, so the stub copy carries them as zero (an unsigned
  // program needs neither).
  pe::ClearSignatureFields(image.data(), std::min(image.size(), pe::kHeaderWindow));
  bool written = target.file().Write(image.data(), image.size());
  if (!written) archive.NoteWriteFailure(WriteProblem::kWriteFailed, target.TemporaryPath(), LastSystemReason());
  int result = written ? archive.WriteArchive(target.file(), callback, context) : kResultWriteFailed;
  if (archive.IsCancelled()) {
    target.Abandon();
    return kResultSuccess;
  }
  if (result != kResultArchiveWritten) {
    target.Abandon();
    return result;
  }
  if (!target.Commit()) {
    archive.NoteWriteFailure(WriteProblem::kReplaceFailed, targetPath, target.Reason());
    return kResultWriteFailed;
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
#endif

}  // namespace sfx
