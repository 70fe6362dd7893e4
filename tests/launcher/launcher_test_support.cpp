#include "tests/launcher/launcher_test_support.h"

#include <cstring>

#include "common/text.h"
#include "launcher/installed_runtime.h"

namespace sfx::test {

std::wstring BuildPath(const char* path) {
  std::wstring wide = Utf8ToWide(path, strlen(path));
  if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

bool MakePayloadCopy(const std::wstring& source, const std::wstring& target,
                     const std::vector<PayloadResource>& resources) {
  return CopyFileW(source.c_str(), target.c_str(), FALSE) &&
         AddPayloadResources(target, resources);
}

namespace {

// The host's name of an existing Windows path, through Wine's own export.
std::string UnixPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return std::string();
  char* name = toUnix(path.c_str());
  if (name == nullptr) return std::string();
  std::string result(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Runs a host program, named by its host path, and waits for it; its exit
// code does not reach a Wine process.
bool RunHostCommand(const std::string& line) {
  std::wstring command = Utf8ToWide(line.data(), line.size());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    return false;
  UniqueKernelHandle process(info.hProcess);
  UniqueKernelHandle thread(info.hThread);
  WaitForSingleObject(process.get(), 10000);
  return true;
}

// The host's name of `link`, whose folder exists (the link itself is not followed).
std::string HostLinkPath(const std::wstring& link) {
  const size_t cut = link.rfind(L'\\');
  if (cut == std::wstring::npos) return std::string();
  const std::string parent = UnixPath(link.substr(0, cut));
  return parent.empty() ? parent : parent + "/" + WideToUtf8(link.substr(cut + 1));
}

bool IsFolderLink(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool PlantUnixLink(const std::wstring& link, const std::wstring& target) {
  const std::string from = HostLinkPath(link);
  const std::string to = UnixPath(target);
  if (from.empty() || to.empty() || !RunHostCommand("/bin/ln -s " + to + " " + from)) return false;
  for (int attempt = 0; attempt < 100 && !IsFolderLink(link); ++attempt) Sleep(50);
  return IsFolderLink(link);
}

void RemoveUnixLink(const std::wstring& link) {
  const std::string path = HostLinkPath(link);
  if (path.empty() || !IsFolderLink(link) || !RunHostCommand("/bin/rm -f " + path)) return;
  for (int attempt = 0; attempt < 100 && IsFolderLink(link); ++attempt) Sleep(50);
}

void RegisterJavaRuntime(HKEY root, const std::wstring& version, const wchar_t* javaHome) {
  RegSetKeyValueW(root, kJavaRuntimeKey, L"CurrentVersion", REG_SZ, version.c_str(),
                  static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
  if (javaHome == nullptr) return;
  const std::wstring subkey = std::wstring(kJavaRuntimeKey) + L"\\" + version;
  RegSetKeyValueW(root, subkey.c_str(), L"JavaHome", REG_SZ, javaHome,
                  static_cast<DWORD>((wcslen(javaHome) + 1) * sizeof(wchar_t)));
}

void RemoveJavaRuntimeKey(HKEY root) {
  RegDeleteTreeW(root, kJavaRuntimeKey);
  RegDeleteKeyW(root, L"SOFTWARE\\JavaSoft");  // only goes when empty
}

}  // namespace sfx::test
