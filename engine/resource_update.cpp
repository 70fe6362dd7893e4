#include "engine/resource_update.h"

#include <algorithm>

namespace sfx::pe {

namespace {

// A debug directory entry and the two fields that locate its data.
constexpr size_t kDebugEntrySize = 28;
constexpr size_t kDebugAddressField = 20;
constexpr size_t kDebugFilePointerField = 24;

// Whether the resource section at `home` can be rebuilt in place: nothing
// but the resource tree lives in it, and what lies behind it can move.
PeResult CheckLayout(const PeImage& image, int home) {
  const std::vector<Section>& sections = image.sections();
  const Section& resources = sections[home];
  const bool hasFollowers = home + 1 < static_cast<int>(sections.size());
  const uint32_t followersStart = hasFollowers ? sections[home + 1].virtualAddress : 0;
  // Sections behind the resources get new addresses. Code may refer to a
  // section by address, so only discardable ones (relocations, debugging
  // data) may lie there.
  for (size_t i = home + 1; i < sections.size(); ++i)
    if ((sections[i].characteristics & kSectionDiscardable) == 0)
      return PeResult::kSectionsNotMovable;
  for (int slot = 0; slot < kDirectorySlots; ++slot) {
    if (slot == kResourceDirectory || slot == kSecurityDirectory) continue;
    const DataDirectory other = image.Directory(slot);
    if (other.address == 0) continue;
    if (uint64_t{other.address} + other.size <= resources.virtualAddress) continue;
    if (slot == kBaseRelocationDirectory && hasFollowers && other.address >= followersStart)
      continue;  // moved with its section
    return PeResult::kSectionsNotMovable;
  }
  // Debugging data is found by file offset as well as by address.
  const DataDirectory debug = image.Directory(kDebugDirectory);
  if (debug.address != 0) {
    const uint8_t* entries = image.At(debug.address, debug.size);
    if (!entries) return PeResult::kDamagedHeaders;
    for (size_t at = 0; at + kDebugEntrySize <= debug.size; at += kDebugEntrySize)
      if (Get32(entries + at + kDebugAddressField) >= resources.virtualAddress ||
          Get32(entries + at + kDebugFilePointerField) >= resources.rawPointer)
        return PeResult::kSectionsNotMovable;
  }
  // The section's raw data is cut out and replaced; it must not share bytes
  // with the headers, another section or the symbol table.
  const uint64_t rawStart = resources.rawPointer;
  const uint64_t rawEnd = rawStart + resources.rawSize;
  if (sections.back().headerOffset + kSectionHeaderSize > rawStart)
    return PeResult::kDamagedHeaders;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& other = sections[i];
    if (static_cast<int>(i) == home || other.rawSize == 0) continue;
    if (other.rawPointer < rawEnd && uint64_t{other.rawPointer} + other.rawSize > rawStart)
      return PeResult::kDamagedHeaders;
  }
  const uint32_t symbols = Get32(image.data() + image.fileHeaderOffset() + kPointerToSymbolTableField);
  if (symbols >= rawStart && symbols < rawEnd) return PeResult::kDamagedHeaders;
  return PeResult::kOk;
}

// `resources` with `resource` in the place of every one of the same key, or
// added at the end when none has it.
void ReplaceOrAdd(std::vector<Resource>* resources, const Resource& resource) {
  bool replaced = false;
  for (Resource& existing : *resources) {
    if (!SameKey(existing, resource)) continue;
    existing.codePage = resource.codePage;
    existing.bytes = resource.bytes;
    replaced = true;
  }
  if (!replaced) resources->push_back(resource);
}

// How the image changes when the resource section at `home` is replaced by
// one of `newSize` bytes: its new sizes, and the distances by which what lies
// behind it moves in the file and in memory.
struct SectionMove {
  uint64_t virtualSize = 0;
  uint64_t rawSize = 0;
  uint64_t oldRawEnd = 0;  // where the bytes behind the old section start
  int64_t rawShift = 0;
  int64_t addressShift = 0;
  bool hasFollowers = false;
  uint64_t imageEnd = 0;  // address just past the last section, unaligned
};

PeResult PlanMove(const PeImage& image, int home, size_t newSize, size_t fileSize, SectionMove* move) {
  const std::vector<Section>& sections = image.sections();
  const Section& old = sections[home];
  move->virtualSize = newSize;
  move->rawSize = AlignUp(move->virtualSize, image.fileAlignment());
  // The old section's bytes end at its raw size rounded up to the file
  // alignment: some linkers record an unrounded size (a stripped mingw stub
  // does) while the next section still starts at the rounded offset. The
  // padding belongs to the old section unless another section starts in it.
  uint64_t oldRawEnd = uint64_t{old.rawPointer} + old.rawSize;
  const uint64_t paddedEnd = AlignUp(oldRawEnd, image.fileAlignment());
  bool paddingIsFree = paddedEnd <= fileSize;
  for (const Section& other : sections)
    if (other.rawSize != 0 && other.rawPointer >= oldRawEnd && other.rawPointer < paddedEnd)
      paddingIsFree = false;
  if (paddingIsFree) oldRawEnd = paddedEnd;
  move->oldRawEnd = oldRawEnd;
  move->rawShift =
      static_cast<int64_t>(move->rawSize) - static_cast<int64_t>(oldRawEnd - old.rawPointer);
  move->hasFollowers = home + 1 < static_cast<int>(sections.size());
  const uint64_t followersStart =
      AlignUp(old.virtualAddress + move->virtualSize, image.sectionAlignment());
  move->addressShift = move->hasFollowers
                           ? static_cast<int64_t>(followersStart) - sections[home + 1].virtualAddress
                           : 0;
  const Section& last = sections.back();
  move->imageEnd = move->hasFollowers
                       ? uint64_t{last.virtualAddress} + move->addressShift + last.Extent()
                       : old.virtualAddress + move->virtualSize;
  if (static_cast<int64_t>(fileSize) + move->rawShift > 0xFFFFFFFF || move->imageEnd > 0xFFFFFFFFu ||
      move->virtualSize > 0xFFFFFFFFu)
    return PeResult::kTooLarge;
  return PeResult::kOk;
}

// The image `bytes` (parsed as `image`) with the resource section at `home`
// replaced by `section`, moved as `move` says, and every header field that
// locates what moved brought along. The CheckSum is cleared.
std::vector<uint8_t> RewriteImage(const std::vector<uint8_t>& bytes, const PeImage& image, int home,
                                  const std::vector<uint8_t>& section, const SectionMove& move) {
  const std::vector<Section>& sections = image.sections();
  const Section& old = sections[home];
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(bytes.size() + move.rawShift));
  out.insert(out.end(), bytes.begin(), bytes.begin() + old.rawPointer);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(static_cast<size_t>(old.rawPointer + move.rawSize), 0);
  out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(move.oldRawEnd), bytes.end());

  uint8_t* data = out.data();
  auto shiftFileOffset = [&](size_t field) {
    const uint32_t offset = Get32(data + field);
    if (offset >= move.oldRawEnd) Put32(data + field, static_cast<uint32_t>(offset + move.rawShift));
  };
  for (size_t i = 0; i < sections.size(); ++i) {
    uint8_t* header = data + sections[i].headerOffset;
    if (static_cast<int>(i) == home) {
      Put32(header + kSectionVirtualSizeField, static_cast<uint32_t>(move.virtualSize));
      Put32(header + kSectionRawSizeField, static_cast<uint32_t>(move.rawSize));
      continue;
    }
    if (sections[i].rawSize != 0) shiftFileOffset(sections[i].headerOffset + kSectionRawPointerField);
    if (static_cast<int>(i) > home)
      Put32(header + kSectionVirtualAddressField,
            static_cast<uint32_t>(sections[i].virtualAddress + move.addressShift));
  }
  shiftFileOffset(image.fileHeaderOffset() + kPointerToSymbolTableField);

  const size_t resourceSlot = image.DirectoryOffset(kResourceDirectory);
  Put32(data + resourceSlot + kDirectorySizeField, static_cast<uint32_t>(move.virtualSize));
  const DataDirectory relocations = image.Directory(kBaseRelocationDirectory);
  if (move.hasFollowers && relocations.address >= sections[home + 1].virtualAddress)
    Put32(data + image.DirectoryOffset(kBaseRelocationDirectory),
          static_cast<uint32_t>(relocations.address + move.addressShift));

  uint8_t* optional = data + image.optionalHeaderOffset();
  Put32(optional + kSizeOfImageField,
        static_cast<uint32_t>(AlignUp(move.imageEnd, image.sectionAlignment())));
  if (old.characteristics & kSectionInitializedData) {
    const int64_t initialized = int64_t{Get32(optional + kSizeOfInitializedDataField)} + move.rawShift;
    Put32(optional + kSizeOfInitializedDataField,
          static_cast<uint32_t>(initialized < 0 ? 0 : initialized));
  }
  Put32(optional + kCheckSumField, 0);
  return out;
}

}  // namespace

PeResult SetResource(std::vector<uint8_t>* bytes, const Resource& resource) {
  PeImage image;
  PeResult result = PeImage::Parse(bytes->data(), bytes->size(), &image);
  if (result != PeResult::kOk) return result;
  const DataDirectory security = image.Directory(kSecurityDirectory);
  if (security.address != 0 || security.size != 0) return PeResult::kSigned;
  const DataDirectory directory = image.Directory(kResourceDirectory);
  if (directory.address == 0) return PeResult::kNoResources;
  const int home = image.SectionOf(directory.address);
  if (home < 0) return PeResult::kDamagedResources;
  if (image.sections()[home].virtualAddress != directory.address) return PeResult::kSectionsNotMovable;
  result = CheckLayout(image, home);
  if (result != PeResult::kOk) return result;

  std::vector<Resource> resources;
  result = ReadResources(image, &resources);
  if (result != PeResult::kOk) return result;
  ReplaceOrAdd(&resources, resource);
  const std::vector<uint8_t> section = LayOutResourceSection(resources, directory.address);
  if (section.empty()) return PeResult::kTooLarge;

  SectionMove move;
  result = PlanMove(image, home, section.size(), bytes->size(), &move);
  if (result != PeResult::kOk) return result;
  *bytes = RewriteImage(*bytes, image, home, section, move);
  return PeResult::kOk;
}

}  // namespace sfx::pe
