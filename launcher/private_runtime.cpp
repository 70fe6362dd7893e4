#include "launcher/private_runtime.h"

#include <vector>

#include "common/file_layer.h"
#include "common/folder_chain.h"
#include "common/folder_tools.h"
#include "common/resource_bytes.h"
#include "launcher/file_output.h"
#include "launcher/java_command.h"
#include "launcher/own_folder.h"
#include "launcher/path_limit.h"
#include "launcher/resource.h"
#include "launcher/runtime_list.h"

namespace sfx {

namespace {

// Whether `home` or one of the folders of `line` below it is a link. The
// system's temporary folder is open to every user, who could leave a link
// there under the runtime's name; nothing is created or written through one.
bool LiesBehindLink(const std::wstring& home, const std::wstring& line) {
  if (IsLink(home)) return true;
  for (size_t slash = line.find(L'\\'); slash != std::wstring::npos;
       slash = line.find(L'\\', slash + 1)) {
    if (IsLink(home + L"\\" + line.substr(0, slash))) return true;
  }
  return false;
}

// False only when the file, or its folder, could not be written. A line that
// names nothing writable (refused, beyond the path limit, behind a link) or
// has no resource is left out.
bool WriteRuntimeFile(HMODULE resources, const std::wstring& home, const std::wstring& line,
                      WORD id) {
  if (!IsRuntimeFileName(line) || LiesBehindLink(home, line)) return true;
  const std::wstring target = home + L"\\" + line;
  if (!FitsPathBuffer(target)) return true;
  if (!CreateFolderChain(target.substr(0, target.rfind(L'\\')))) return false;
  if (line.empty()) return true;  // names the runtime folder itself: nothing to write

  ResourceBytes content;
  if (!FindResourceBytes(resources, RT_RCDATA, MAKEINTRESOURCEW(id), &content)) return true;
  return WriteWholeFile(target, content);
}

}  // namespace

std::wstring PrivateRuntimeHome(const std::wstring& systemTemp, const std::wstring& runName) {
  return systemTemp + L"\\BundledJVM-" + runName;
}

PrivateRuntime ExtractPrivateRuntime(HMODULE resources, const std::wstring& systemTemp,
                                     const std::wstring& runName, std::wstring* home) {
  ResourceBytes list;
  if (!FindResourceBytes(resources, RT_RCDATA, MAKEINTRESOURCEW(IDR_RUNTIME_LIST), &list))
    return PrivateRuntime::kAbsent;

  std::vector<std::wstring> lines;
  if (!ReadRuntimeList(list.data, list.size, &lines)) return PrivateRuntime::kRefused;
  const std::wstring folder = PrivateRuntimeHome(systemTemp, runName);
  // Without room for its javaw.exe the runtime could never be started.
  if (systemTemp.empty() || !FitsPathBuffer(JavaProgramPath(folder))) return PrivateRuntime::kRefused;

  // javaw.exe is only ever started from a folder this run made and filled;
  // one that someone else put under this run's name is theirs and stays.
  if (!CreateOwnFolder(folder)) return PrivateRuntime::kRefused;
  WORD id = IDR_RUNTIME_FIRST_FILE;
  for (const std::wstring& line : lines) {
    if (!WriteRuntimeFile(resources, folder, line, id++)) {
      RemoveTree(folder);
      return PrivateRuntime::kRefused;
    }
  }
  *home = folder;
  return PrivateRuntime::kExtracted;
}

}  // namespace sfx
