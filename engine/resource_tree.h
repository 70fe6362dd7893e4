// The resources of a program image as a flat list, read from and written to
// the three-level directory tree of a resource section (type, name,
// language, then a data entry).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/pe_image.h"

namespace sfx::pe {

// A resource type or name: an integer id or a text.
struct ResourceName {
  bool isText = false;
  uint16_t id = 0;
  std::u16string text;  // UTF-16, no terminator

  static ResourceName Id(uint16_t id);
  static ResourceName Text(std::u16string text);
};

// Windows' order within one directory: texts first, compared by their
// uppercase code units, then ids in ascending order. Texts that differ only
// in case are then ordered by their units, so the order is total.
bool NameBefore(const ResourceName& a, const ResourceName& b);
// The same resource name for the system's lookup: equal ids, or texts that
// are equal ignoring case.
bool SameName(const ResourceName& a, const ResourceName& b);

struct Resource {
  ResourceName type;
  ResourceName name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> bytes;
};

// True when `a` and `b` have the same type, name and language.
bool SameKey(const Resource& a, const Resource& b);

// Appends every resource of `image` to `*out`, in the order of its tree.
// An image without a resource directory yields none.
PeResult ReadResources(const PeImage& image, std::vector<Resource>* out);

// The bytes of a resource section at address `sectionAddress` holding
// `resources`: the directory tables (sorted as Windows' lookup needs them),
// the data entries, the name texts, then each resource's bytes aligned to 8
// (once for resources with identical bytes).
// Empty when the section would not fit 32-bit addresses.
std::vector<uint8_t> LayOutResourceSection(const std::vector<Resource>& resources,
                                           uint32_t sectionAddress);

}  // namespace sfx::pe
