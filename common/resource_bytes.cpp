/*
 * Turns a resource's type and name into a pointer and size, filling `*out` only once every step
 * has succeeded.
 */
#include "common/resource_bytes.h"

namespace sfx {

bool FindResourceBytes(HMODULE module, const wchar_t* type, const wchar_t* name,
                       ResourceBytes* out) {
  // FindResourceW takes the name before the type.
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return false;
  const void* data = LockResource(loaded);
  if (data == nullptr) return false;
  out->data = data;
  out->size = SizeofResource(module, found);
  return true;
}

}  // namespace sfx
