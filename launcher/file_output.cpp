/*
 * Tests for readable files and writes new ones whole, reporting failure as false.
 */
#include "launcher/file_output.h"

#include "common/file_layer.h"
#include "common/handle_files.h"
#include "common/unique_handle.h"
#include "launcher/path_limit.h"

namespace sfx {

// The length test comes first, so CanRead is not called for an overlong path.
bool FileExists(const std::wstring& path) { return FitsPathBuffer(path) && CanRead(path); }

bool WriteWholeFile(HANDLE folder, const std::wstring& relative, const ResourceBytes& bytes) {
  UniqueFileHandle file = CreateFileBelow(folder, relative);
  if (!file) return false;
  DWORD written = 0;
  // The count is compared too, so a short write also counts as failure.
  if (WriteFile(file.get(), bytes.data, bytes.size, &written, nullptr) && written == bytes.size)
    return true;
  DeleteByHandle(file.get());
  return false;
}

}  // namespace sfx
