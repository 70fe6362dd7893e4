#include "stub/own_image_file.h"

#include <winternl.h>

#include <vector>

#include "common/dll_search.h"
#include "common/unique_handle.h"

namespace sfx {

namespace {

// The system's name of the file mapped at `address` in this process, from
// psapi.dll, loaded from System32 only (Windows 7 and later forward it to
// kernel32, which earlier systems lack); empty on failure.
std::wstring MappedFileName(const void* address) {
  using GetMappedFileName = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);
  const UniqueModule psapi(LoadSystemDll(L"psapi.dll"));
  if (!psapi) return {};
  const auto get = reinterpret_cast<GetMappedFileName>(
      reinterpret_cast<void (*)()>(GetProcAddress(psapi.get(), "GetMappedFileNameW")));
  if (get == nullptr) return {};
  std::vector<wchar_t> name(1024);
  for (;;) {
    const DWORD length = get(GetCurrentProcess(), const_cast<void*>(address), name.data(),
                             static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size() - 1) return std::wstring(name.data(), length);
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);  // the name may have been cut
  }
}

// Opens the mapped image's file by the system's name of it
// ("\Device\HarddiskVolume3\..." on Windows, "\??\C:\..." under Wine) and
// reads its identity.
bool MappedImageIdentity(HMODULE module, FileIdentity* identity) {
  std::wstring name = MappedFileName(module);
  if (name.empty() || name.size() > 32767) return false;
  UNICODE_STRING text;
  text.Buffer = &name[0];
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK io = {};
  HANDLE raw = INVALID_HANDLE_VALUE;
  if (!NT_SUCCESS(NtOpenFile(&raw, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &object, &io,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE)))
    return false;
  const UniqueFileHandle image(raw);
  return HandleIdentity(image.get(), identity);
}

}  // namespace

const ImageFileProbe& SystemImageFileProbe() {
  static const ImageFileProbe probe{&MappedImageIdentity};
  return probe;
}

File OpenOwnImageFile(const std::wstring& path, HMODULE module, const ImageFileProbe& probe) {
  File file = File::OpenRead(path, Sharing::kReadOnly);
  if (!file.IsOpen()) return file;
  // Both are open at once: the handle refuses deleters, so the file it is
  // cannot be renamed away and another put in its place between the reads.
  FileIdentity own, image;
  if (!file.Identity(&own) || !probe.imageIdentity(module, &image) || own != image) file.Close();
  return file;
}

}  // namespace sfx
