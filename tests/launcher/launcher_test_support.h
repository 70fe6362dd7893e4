// What the launcher tests share: the programs the build made, payload copies
// of a program, and the registry key of the installed Java runtime.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "tests/support/host_links.h"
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

// Registers an installed Java runtime under `root` as the launcher reads it:
// "CurrentVersion" = `version` and, unless `javaHome` is null, "JavaHome" of
// subkey `version`.
void RegisterJavaRuntime(HKEY root, const std::wstring& version, const wchar_t* javaHome);
// Removes the Java Runtime Environment key below `root` (and JavaSoft when it
// is left empty).
void RemoveJavaRuntimeKey(HKEY root);

}  // namespace sfx::test
