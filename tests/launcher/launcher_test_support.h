// What the launcher tests share: the programs the build made, payload copies
// of a program, and the registry key of the installed Java runtime.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "tools/add_payload/payload_writer.h"

namespace sfx::test {

// A path handed over by CMake as a Windows path, also when it names a file of
// the Linux host (under Wine, drive Z: is the host's root).
std::wstring BuildPath(const char* path);

// Copies `source` to `target` and adds `resources` to the copy; false when
// either step fails.
bool MakePayloadCopy(const std::wstring& source, const std::wstring& target,
                     const std::vector<PayloadResource>& resources);

// A program file opened for its resources only, as the launcher's payload
// functions take it.
class ResourceModule {
 public:
  explicit ResourceModule(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  HMODULE get() const { return module_.get(); }

 private:
  UniqueModule module_;
};

// Makes `link` a Unix symbolic link to the folder `target` (Windows paths of
// one Wine prefix, no blanks), the way another user's link shows up there:
// Wine lists it as a folder with a reparse point, and cannot remove it while
// `target` holds files. False where that cannot be done (not under Wine).
bool PlantUnixLink(const std::wstring& link, const std::wstring& target);
// Removes such a link from the host's side (Wine itself cannot while its
// target holds files); what it points to stays.
void RemoveUnixLink(const std::wstring& link);

// Registers an installed Java runtime under `root` as the launcher reads it:
// "CurrentVersion" = `version` and, unless `javaHome` is null, "JavaHome" of
// subkey `version`.
void RegisterJavaRuntime(HKEY root, const std::wstring& version, const wchar_t* javaHome);
// Removes the Java Runtime Environment key below `root` (and JavaSoft when it
// is left empty).
void RemoveJavaRuntimeKey(HKEY root);

}  // namespace sfx::test
