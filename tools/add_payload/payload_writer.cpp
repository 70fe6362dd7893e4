/*
 * Writes a batch of RT_RCDATA resources into an existing executable through one update handle, so
 * the file changes only when the final EndUpdateResourceW commits the whole batch.
 */
#include "tools/add_payload/payload_writer.h"

namespace sfx {

bool AddPayloadResources(const std::wstring& exePath, const std::vector<PayloadResource>& resources) {
  HANDLE update = BeginUpdateResourceW(exePath.c_str(), FALSE);
  if (update == nullptr) return false;
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  for (const PayloadResource& resource : resources) {
    void* data = const_cast<char*>(resource.bytes.data());  // never null, so never "delete"
    if (!UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(resource.id), neutral, data,
                         static_cast<DWORD>(resource.bytes.size()))) {
      // Saved first, because EndUpdateResourceW can overwrite the thread's last-error value.
      const DWORD error = GetLastError();
      EndUpdateResourceW(update, TRUE);  // discard
      SetLastError(error);
      return false;
    }
  }
  return EndUpdateResourceW(update, FALSE) != 0;
}

}  // namespace sfx
