/*
 * Translates Windows paths to host paths through an export of Wine's kernel32 and starts host
 * programs with CreateProcessW. The link functions combine both: they work out the host names, run
 * ln or rm, then poll the file attributes to see the result. Outside Wine the export is missing,
 * paths come back empty and no link command is started.
 */
#include "tests/support/host_links.h"

#include "common/text.h"

namespace sfx::test {

std::string UnixPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return std::string();
  char* name = toUnix(path.c_str());
  if (name == nullptr) return std::string();
  std::string result(name);
  // Wine allocates the name on the process heap, so it is copied first and then freed there.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

namespace {

bool StartHost(const std::string& line, bool wait) {
  // CreateProcessW may write into its command line, so it needs a buffer of its own.
  std::wstring command = Utf8ToWide(line.data(), line.size());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    return false;
  UniqueKernelHandle process(info.hProcess);
  UniqueKernelHandle thread(info.hThread);
  if (wait && process) WaitForSingleObject(process.get(), 10000);
  return true;
}

}  // namespace

bool RunHostCommand(const std::string& line) { return StartHost(line, true); }

bool StartHostCommand(const std::string& line) { return StartHost(line, false); }

namespace {

// The host's name of `link`, whose folder exists (the link itself is not followed).
std::string HostLinkPath(const std::wstring& link) {
  const size_t cut = link.rfind(L'\\');
  // The link may not exist yet, so its parent is translated and the last part appended.
  if (cut == std::wstring::npos) return std::string();
  const std::string parent = UnixPath(link.substr(0, cut));
  return parent.empty() ? parent : parent + "/" + WideToUtf8(link.substr(cut + 1));
}

bool IsFolderLink(const std::wstring& path) {
  // The comparison is exact: a link with a further attribute, such as hidden, does not count.
  return GetFileAttributesW(path.c_str()) == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool PlantUnixLink(const std::wstring& link, const std::wstring& target) {
  const std::string from = HostLinkPath(link);
  const std::string to = UnixPath(target);
  if (from.empty() || to.empty() || !RunHostCommand("/bin/ln -s " + to + " " + from)) return false;
  // Up to 100 checks 50 ms apart, about five seconds.
  for (int attempt = 0; attempt < 100 && !IsFolderLink(link); ++attempt) Sleep(50);
  return IsFolderLink(link);
}

void RemoveUnixLink(const std::wstring& link) {
  const std::string path = HostLinkPath(link);
  if (path.empty() || !IsFolderLink(link) || !RunHostCommand("/bin/rm -f " + path)) return;
  for (int attempt = 0; attempt < 100 && IsFolderLink(link); ++attempt) Sleep(50);
}

}  // namespace sfx::test
