#include "launcher/private_runtime.h"

#include <vector>

#include "common/file_layer.h"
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

// False only when the file, or its folder, could not be written. A line that
// names nothing writable (refused, beyond the path limit) or has no resource
// is left out. Written relative to the held runtime folder `held`, which
// only this run can write into: nothing on the way can be a link.
bool WriteRuntimeFile(HMODULE resources, HANDLE held, const std::wstring& home,
                      const std::wstring& line, WORD id) {
  if (!IsRuntimeFileName(line) || !FitsPathBuffer(home + L"\\" + line)) return true;
  if (line.empty()) return true;  // names the runtime folder itself: nothing to write

  ResourceBytes content;
  if (!FindResourceBytes(resources, RT_RCDATA, MAKEINTRESOURCEW(id), &content)) return true;
  return WriteWholeFile(held, line, content);
}

}  // namespace

std::wstring PrivateRuntimeHome(const std::wstring& systemTemp, const std::wstring& runName) {
  return systemTemp + L"\\BundledJVM-" + runName;
}

PrivateRuntime ExtractPrivateRuntime(HMODULE resources, const std::wstring& systemTemp,
                                     const std::wstring& runName, std::wstring* home,
                                     HeldTree* held) {
  HeldTree unused;
  HeldTree& tree = held != nullptr ? *held : unused;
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
  if (!CreateOwnFolder(folder, &tree)) return PrivateRuntime::kRefused;
  WORD id = IDR_RUNTIME_FIRST_FILE;
  for (const std::wstring& line : lines) {
    if (!WriteRuntimeFile(resources, tree.held.get(), folder, line, id++)) {
      RemoveHeldTree(tree);
      return PrivateRuntime::kRefused;
    }
  }
  *home = folder;
  return PrivateRuntime::kExtracted;
}

}  // namespace sfx
