#include "engine/resource_tree.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/upcase.h"

namespace sfx::pe {

namespace {

// A directory header and the two counts of entries that follow it: named
// ones first, then those with ids.
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kNamedEntryCountField = 12;
constexpr size_t kIdEntryCountField = 14;
// A directory entry: a name field, then where it leads.
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kEntryTargetField = 4;
// A data entry: the data's address, size and code page.
constexpr size_t kDataEntrySize = 16;
constexpr size_t kDataSizeField = 4;
constexpr size_t kDataCodePageField = 8;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDataAlignment = 8;

// Walks the tree below the resource directory at `base`. Offsets in the tree
// are relative to `base`; data entries hold addresses.
class TreeReader {
 public:
  TreeReader(const PeImage& image, uint32_t base) : image_(image), base_(base) {}

  PeResult Read(std::vector<Resource>* out) {
    out_ = out;
    return ReadDirectory(0, 0, Resource());
  }

 private:
  const uint8_t* At(uint32_t offset, uint32_t length) const {
    const uint64_t address = uint64_t{base_} + offset;
    return address > 0xFFFFFFFFu ? nullptr : image_.At(static_cast<uint32_t>(address), length);
  }

  bool ReadName(uint32_t field, ResourceName* name) const {
    if ((field & kHighBit) == 0) {
      if (field > 0xFFFF) return false;
      *name = ResourceName::Id(static_cast<uint16_t>(field));
      return true;
    }
    const uint32_t offset = field & ~kHighBit;
    const uint8_t* length = At(offset, 2);
    if (!length) return false;
    const uint32_t units = Get16(length);
    const uint8_t* text = At(offset, 2 + 2 * units);
    if (!text) return false;
    name->isText = true;
    name->id = 0;
    name->text.resize(units);
    for (uint32_t i = 0; i < units; ++i) name->text[i] = static_cast<char16_t>(Get16(text + 2 + 2 * i));
    return true;
  }

  // `level` 0 lists types, 1 names, 2 languages; `partial` holds the levels
  // above.
  PeResult ReadDirectory(uint32_t offset, int level, const Resource& partial) {
    // Each directory is visited once: a tree that shares or loops is damaged,
    // and so the work stays bounded by the size of the image.
    if (!visited_.insert(offset).second || offset > 0xFFFFFFFFu - kDirectoryHeaderSize)
      return PeResult::kDamagedResources;
    const uint8_t* header = At(offset, kDirectoryHeaderSize);
    if (!header) return PeResult::kDamagedResources;
    const uint32_t count =
        uint32_t{Get16(header + kNamedEntryCountField)} + Get16(header + kIdEntryCountField);
    const uint8_t* entries =
        At(offset + static_cast<uint32_t>(kDirectoryHeaderSize),
           static_cast<uint32_t>(kDirectoryEntrySize * count));
    if (!entries) return PeResult::kDamagedResources;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = entries + kDirectoryEntrySize * i;
      const uint32_t nameField = Get32(entry);
      const uint32_t target = Get32(entry + kEntryTargetField);
      Resource resource = partial;
      ResourceName name;
      if (!ReadName(nameField, &name)) return PeResult::kDamagedResources;
      const bool isDirectory = (target & kHighBit) != 0;
      if (isDirectory != (level < 2)) return PeResult::kDamagedResources;
      if (level == 0) resource.type = std::move(name);
      if (level == 1) resource.name = std::move(name);
      if (level < 2) {
        const PeResult result = ReadDirectory(target & ~kHighBit, level + 1, resource);
        if (result != PeResult::kOk) return result;
        continue;
      }
      if (name.isText) return PeResult::kDamagedResources;  // languages are ids
      resource.language = name.id;
      // Every language entry gets its own copy of the type and name texts:
      // a small crafted tree whose many entries sit below one 64 Ki-unit
      // text would otherwise copy it into gigabytes.
      textBytes_ += 2 * (uint64_t{resource.type.text.size()} + resource.name.text.size());
      if (textBytes_ > TextAllowance()) return PeResult::kResourcesTooLarge;
      const PeResult result = ReadData(target, &resource);
      if (result != PeResult::kOk) return result;
      out_->push_back(std::move(resource));
    }
    return PeResult::kOk;
  }

  PeResult ReadData(uint32_t offset, Resource* resource) {
    const uint8_t* entry = At(offset, kDataEntrySize);
    if (!entry) return PeResult::kDamagedResources;
    const uint32_t address = Get32(entry);
    const uint32_t size = Get32(entry + kDataSizeField);
    // Entries could all name the same large block; what is copied stays
    // within the size of the image.
    bytesRead_ += size;
    if (bytesRead_ > image_.size()) return PeResult::kDamagedResources;
    const uint8_t* bytes = image_.At(address, size);
    if (!bytes) return PeResult::kDamagedResources;
    resource->codePage = Get32(entry + kDataCodePageField);
    resource->bytes.assign(bytes, bytes + size);
    return PeResult::kOk;
  }

  // The text copies a real program needs stay far below its own size.
  uint64_t TextAllowance() const { return image_.size() + (uint64_t{1} << 20); }

  const PeImage& image_;
  const uint32_t base_;
  std::vector<Resource>* out_ = nullptr;
  std::set<uint32_t> visited_;
  uint64_t bytesRead_ = 0;
  uint64_t textBytes_ = 0;  // copies of type and name texts, in bytes
};

// The resources grouped as the tree holds them.
struct NameNode {
  const ResourceName* name;
  std::vector<const Resource*> languages;
};
struct TypeNode {
  const ResourceName* type;
  std::vector<NameNode> names;
};

void PutDirectoryHeader(uint8_t* at, const std::vector<const ResourceName*>& names) {
  size_t texts = 0;
  for (const ResourceName* name : names) texts += name->isText ? 1 : 0;
  Put16(at + kNamedEntryCountField, static_cast<uint16_t>(texts));
  Put16(at + kIdEntryCountField, static_cast<uint16_t>(names.size() - texts));
}

// `resources` sorted as the system's lookup needs them and grouped by type
// and name. The nodes point into `resources`.
std::vector<TypeNode> GroupIntoTree(const std::vector<Resource>& resources) {
  std::vector<const Resource*> sorted;
  for (const Resource& resource : resources) sorted.push_back(&resource);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Resource* a, const Resource* b) {
    if (!SameName(a->type, b->type)) return NameBefore(a->type, b->type);
    if (!SameName(a->name, b->name)) return NameBefore(a->name, b->name);
    return a->language < b->language;
  });
  std::vector<TypeNode> types;
  for (const Resource* resource : sorted) {
    if (types.empty() || !SameName(*types.back().type, resource->type))
      types.push_back({&resource->type, {}});
    std::vector<NameNode>& names = types.back().names;
    if (names.empty() || !SameName(*names.back().name, resource->name))
      names.push_back({&resource->name, {}});
    names.back().languages.push_back(resource);
  }
  return types;
}

// Where everything goes in the section, in this order: root, type
// directories, name directories, data entries, texts, data. Offsets are
// from the start of the section.
struct SectionPlan {
  size_t rootSize = 0;
  size_t typeDirectories = 0;  // bytes of all type directories
  size_t dataEntries = 0;      // offset of the first data entry
  std::map<std::u16string, size_t> textOffsets;
  std::vector<size_t> dataOffsets;  // one per language entry, in tree order
  size_t end = 0;
};

// False when a count or a text does not fit its 16-bit field.
bool PlanSection(const std::vector<TypeNode>& types, SectionPlan* plan) {
  constexpr size_t kMaxCount = 0xFFFF;
  if (types.size() > kMaxCount) return false;
  size_t nameDirectories = 0, languages = 0;
  for (const TypeNode& type : types) {
    if (type.names.size() > kMaxCount || type.type->text.size() > kMaxCount) return false;
    plan->typeDirectories += kDirectoryHeaderSize + kDirectoryEntrySize * type.names.size();
    for (const NameNode& name : type.names) {
      if (name.languages.size() > kMaxCount || name.name->text.size() > kMaxCount) return false;
      nameDirectories += kDirectoryHeaderSize + kDirectoryEntrySize * name.languages.size();
      languages += name.languages.size();
    }
  }
  plan->rootSize = kDirectoryHeaderSize + kDirectoryEntrySize * types.size();
  plan->dataEntries = plan->rootSize + plan->typeDirectories + nameDirectories;
  size_t end = plan->dataEntries + kDataEntrySize * languages;
  auto placeText = [&](const ResourceName& name) {
    if (name.isText && plan->textOffsets.emplace(name.text, end).second)
      end += 2 + 2 * name.text.size();
  };
  for (const TypeNode& type : types) {
    placeText(*type.type);
    for (const NameNode& name : type.names) placeText(*name.name);
  }
  // Identical resources (string tables copied for more regions) share one
  // copy of their bytes. Found through an ordered map: a crafted stub may
  // hold a hundred thousand resources, too many to compare pair by pair.
  struct ByContent {
    bool operator()(const std::vector<uint8_t>* a, const std::vector<uint8_t>* b) const { return *a < *b; }
  };
  std::map<const std::vector<uint8_t>*, size_t, ByContent> placed;
  for (const TypeNode& type : types)
    for (const NameNode& name : type.names)
      for (const Resource* resource : name.languages) {
        auto [at, first] = placed.emplace(&resource->bytes, 0);
        if (first) {
          end = static_cast<size_t>(AlignUp(end, kDataAlignment));
          at->second = end;
          end += resource->bytes.size();
        }
        plan->dataOffsets.push_back(at->second);
      }
  plan->end = end;
  return true;
}

// Writes the tree, texts and data of `types` where `plan` places them into
// `*out`, a section of `plan.end` zero bytes at `sectionAddress`.
void WriteSection(const std::vector<TypeNode>& types, const SectionPlan& plan,
                  uint32_t sectionAddress, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& section = *out;
  auto nameField = [&](const ResourceName& name) -> uint32_t {
    return name.isText ? kHighBit | static_cast<uint32_t>(plan.textOffsets.at(name.text)) : name.id;
  };
  auto putEntry = [&](size_t at, uint32_t name, uint32_t target) {
    Put32(&section[at], name);
    Put32(&section[at + kEntryTargetField], target);
  };
  std::vector<const ResourceName*> typeNames;
  for (const TypeNode& type : types) typeNames.push_back(type.type);
  PutDirectoryHeader(&section[0], typeNames);
  size_t typeAt = plan.rootSize, nameAt = plan.rootSize + plan.typeDirectories, dataIndex = 0;
  for (size_t t = 0; t < types.size(); ++t) {
    const TypeNode& type = types[t];
    putEntry(kDirectoryHeaderSize + kDirectoryEntrySize * t, nameField(*type.type),
             kHighBit | static_cast<uint32_t>(typeAt));
    std::vector<const ResourceName*> names;
    for (const NameNode& name : type.names) names.push_back(name.name);
    PutDirectoryHeader(&section[typeAt], names);
    for (size_t n = 0; n < type.names.size(); ++n) {
      const NameNode& name = type.names[n];
      putEntry(typeAt + kDirectoryHeaderSize + kDirectoryEntrySize * n, nameField(*name.name),
               kHighBit | static_cast<uint32_t>(nameAt));
      Put16(&section[nameAt + kIdEntryCountField], static_cast<uint16_t>(name.languages.size()));
      for (size_t l = 0; l < name.languages.size(); ++l) {
        const Resource& resource = *name.languages[l];
        const size_t entryAt = plan.dataEntries + kDataEntrySize * dataIndex;
        const size_t dataAt = plan.dataOffsets[dataIndex];
        putEntry(nameAt + kDirectoryHeaderSize + kDirectoryEntrySize * l, resource.language,
                 static_cast<uint32_t>(entryAt));
        Put32(&section[entryAt], sectionAddress + static_cast<uint32_t>(dataAt));
        Put32(&section[entryAt + kDataSizeField], static_cast<uint32_t>(resource.bytes.size()));
        Put32(&section[entryAt + kDataCodePageField], resource.codePage);
        std::copy(resource.bytes.begin(), resource.bytes.end(),
                  section.begin() + static_cast<ptrdiff_t>(dataAt));
        ++dataIndex;
      }
      nameAt += kDirectoryHeaderSize + kDirectoryEntrySize * name.languages.size();
    }
    typeAt += kDirectoryHeaderSize + kDirectoryEntrySize * type.names.size();
  }
  for (const auto& [text, at] : plan.textOffsets) {
    Put16(&section[at], static_cast<uint16_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) Put16(&section[at + 2 + 2 * i], text[i]);
  }
}

}  // namespace

ResourceName ResourceName::Id(uint16_t id) {
  ResourceName name;
  name.id = id;
  return name;
}

ResourceName ResourceName::Text(std::u16string text) {
  ResourceName name;
  name.isText = true;
  name.text = std::move(text);
  return name;
}

bool NameBefore(const ResourceName& a, const ResourceName& b) {
  if (a.isText != b.isText) return a.isText;
  if (!a.isText) return a.id < b.id;
  const int order = CompareUpcased(a.text, b.text);
  return order != 0 ? order < 0 : a.text < b.text;
}

bool SameName(const ResourceName& a, const ResourceName& b) {
  if (a.isText != b.isText) return false;
  return a.isText ? CompareUpcased(a.text, b.text) == 0 : a.id == b.id;
}

bool SameKey(const Resource& a, const Resource& b) {
  return SameName(a.type, b.type) && SameName(a.name, b.name) && a.language == b.language;
}

PeResult ReadResources(const PeImage& image, std::vector<Resource>* out) {
  const DataDirectory directory = image.Directory(kResourceDirectory);
  if (directory.address == 0) return PeResult::kOk;
  return TreeReader(image, directory.address).Read(out);
}

std::vector<uint8_t> LayOutResourceSection(const std::vector<Resource>& resources,
                                           uint32_t sectionAddress) {
  const std::vector<TypeNode> types = GroupIntoTree(resources);
  SectionPlan plan;
  if (!PlanSection(types, &plan)) return {};
  if (uint64_t{sectionAddress} + plan.end > 0xFFFFFFFFu) return {};
  std::vector<uint8_t> section(plan.end, 0);
  WriteSection(types, plan, sectionAddress, &section);
  return section;
}

}  // namespace sfx::pe
