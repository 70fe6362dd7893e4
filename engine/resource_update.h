// Adding or replacing one resource of a program image in memory, the
// portable way: the resource section is rebuilt from the image's own tree plus
// the new resource, and the headers are brought in line with it.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/pe_image.h"
#include "engine/resource_tree.h"

namespace sfx::pe {

// Stores `resource` in `*image`, replacing the bytes and code page of the one
// with the same type, name and language (texts ignoring case, as the
// system's lookup does), and keeps every other resource
// byte for byte. The resource section keeps its place and grows or shrinks;
// sections behind it (only discardable ones that no data directory but the
// base relocations refers to, such as ".reloc") move with it, and so does
// anything stored after the last section. Afterwards the section's sizes,
// the resource and base relocation directories, SizeOfImage and
// SizeOfInitializedData describe the new layout, and the header CheckSum is
// 0 (no checksum; the loader checks it only for drivers).
// On any result but kOk `*image` is unchanged.
PeResult SetResource(std::vector<uint8_t>* image, const Resource& resource);

}  // namespace sfx::pe
