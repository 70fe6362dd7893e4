/*
 * Builds a small PE image in memory: headers, a code section, a resource section and, on request,
 * a relocation section and symbol bytes behind it. EncodeTree first works out the offsets of the
 * resource tree and then fills a buffer of the final size. MakeImage puts that tree at a fixed
 * file offset and a fixed image address. Both share the section's address as a constant, because
 * data entries hold image addresses while the directories hold offsets within the tree.
 */
#include "tests/support/pe_fixture.h"

#include <map>

namespace sfx::test {

namespace {

using pe::Put16;
using pe::Put32;
using pe::Resource;
using pe::ResourceName;

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kResourceAddress = 0x2000;

// Rounds up to a multiple: with alignment 0x200, 0x201 becomes 0x400, while 0x200 and 0 stay as
// they are.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool Same(const ResourceName& a, const ResourceName& b) {
  return a.isText == b.isText && a.id == b.id && a.text == b.text;
}

// Holds pointers into the caller's resource list, which must stay alive and unmoved while the tree
// is encoded.
struct Name {
  const ResourceName* name;
  std::vector<const Resource*> languages;
};
struct Type {
  const ResourceName* type;
  std::vector<Name> names;
};

// Directories depth first, then the data, the texts and the data entries.
std::vector<uint8_t> EncodeTree(const std::vector<Resource>& resources) {
  std::vector<Type> types;
  for (const Resource& resource : resources) {
    // A resource is compared with the last group only, so equal types and names must stand next to
    // each other; otherwise the same type would get two directories.
    if (types.empty() || !Same(*types.back().type, resource.type)) types.push_back({&resource.type, {}});
    auto& names = types.back().names;
    if (names.empty() || !Same(*names.back().name, resource.name)) names.push_back({&resource.name, {}});
    names.back().languages.push_back(&resource);
  }
  // A directory is a 16-byte header plus 8 bytes per entry, so two entries take 32 bytes.
  auto directorySize = [](size_t entries) { return static_cast<uint32_t>(16 + 8 * entries); };
  uint32_t end = directorySize(types.size());
  // nameAt is one flat list across the types. The writing loop below visits the names in the same
  // order and finds their places by a running index.
  std::vector<uint32_t> typeAt, nameAt;
  for (const Type& type : types) {
    typeAt.push_back(end);
    end += directorySize(type.names.size());
    for (const Name& name : type.names) {
      nameAt.push_back(end);
      end += directorySize(name.languages.size());
    }
  }
  std::vector<uint32_t> dataAt;
  for (const Resource& resource : resources) {
    end = AlignUp(end, 4);
    dataAt.push_back(end);
    end += static_cast<uint32_t>(resource.bytes.size());
  }
  std::map<std::u16string, uint32_t> textAt;
  auto placeText = [&](const ResourceName& name) {
    // A text shared by several types or names is stored once. It is a 16-bit length followed by
    // the UTF-16 units without a terminator, so a text of two units takes 6 bytes.
    if (name.isText && !textAt.count(name.text)) {
      end = AlignUp(end, 2);
      textAt[name.text] = end;
      end += static_cast<uint32_t>(2 + 2 * name.text.size());
    }
  };
  for (const Type& type : types) {
    placeText(*type.type);
    for (const Name& name : type.names) placeText(*name.name);
  }
  end = AlignUp(end, 4);
  const uint32_t entriesAt = end;
  end += static_cast<uint32_t>(16 * resources.size());

  // The offsets are final here, so the buffer keeps its size, and header fields that are not
  // written stay zero.
  std::vector<uint8_t> tree(end, 0);
  // Entries named by text and by number are counted apart: of three entries with one text, offset
  // 12 gets 1 and offset 14 gets 2.
  auto header = [&](uint32_t at, const std::vector<const ResourceName*>& names) {
    uint16_t texts = 0;
    for (const ResourceName* name : names) texts += name->isText;
    Put16(&tree[at + 12], texts);
    Put16(&tree[at + 14], static_cast<uint16_t>(names.size() - texts));
  };
  auto field = [&](const ResourceName& name) {
    // The high bit says that the rest is the offset of a text in the tree, not a numeric id.
    return name.isText ? 0x80000000u | textAt[name.text] : name.id;
  };
  std::vector<const ResourceName*> typeNames;
  for (const Type& type : types) typeNames.push_back(type.type);
  header(0, typeNames);
  size_t nameIndex = 0, resourceIndex = 0;
  for (size_t t = 0; t < types.size(); ++t) {
    Put32(&tree[16 + 8 * t], field(*types[t].type));
    // In the second half of an entry the high bit marks a subdirectory; the language entries below
    // leave it clear because they lead to data entries.
    Put32(&tree[16 + 8 * t + 4], 0x80000000u | typeAt[t]);
    std::vector<const ResourceName*> names;
    for (const Name& name : types[t].names) names.push_back(name.name);
    header(typeAt[t], names);
    for (size_t n = 0; n < types[t].names.size(); ++n, ++nameIndex) {
      const Name& name = types[t].names[n];
      Put32(&tree[typeAt[t] + 16 + 8 * n], field(*name.name));
      Put32(&tree[typeAt[t] + 16 + 8 * n + 4], 0x80000000u | nameAt[nameIndex]);
      // Languages are numbers, so the count of text entries at offset 12 stays zero.
      Put16(&tree[nameAt[nameIndex] + 14], static_cast<uint16_t>(name.languages.size()));
      for (size_t l = 0; l < name.languages.size(); ++l, ++resourceIndex) {
        const Resource& resource = *name.languages[l];
        // The groups were filled in input order, so this running index names the same resource
        // here as it does in dataAt.
        const uint32_t entry = entriesAt + static_cast<uint32_t>(16 * resourceIndex);
        Put32(&tree[nameAt[nameIndex] + 16 + 8 * l], resource.language);
        Put32(&tree[nameAt[nameIndex] + 16 + 8 * l + 4], entry);
        // The one address counted from the image base; it is wrong if the section is placed
        // anywhere but at kResourceAddress.
        Put32(&tree[entry], kResourceAddress + dataAt[resourceIndex]);
        Put32(&tree[entry + 4], static_cast<uint32_t>(resource.bytes.size()));
        Put32(&tree[entry + 8], resource.codePage);
        std::copy(resource.bytes.begin(), resource.bytes.end(), tree.begin() + dataAt[resourceIndex]);
      }
    }
  }
  for (const auto& [text, at] : textAt) {
    Put16(&tree[at], static_cast<uint16_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) Put16(&tree[at + 2 + 2 * i], text[i]);
  }
  return tree;
}

// `at` must point to a zeroed 40-byte header, since the fields not named here are left alone.
void PutSection(uint8_t* at, const char* name, uint32_t virtualSize, uint32_t address,
                uint32_t rawSize, uint32_t rawPointer, uint32_t characteristics) {
  // The name field has 8 bytes: shorter names end in zeros, and a name of exactly 8 has no
  // terminator.
  for (int i = 0; i < 8 && name[i]; ++i) at[i] = static_cast<uint8_t>(name[i]);
  Put32(at + 8, virtualSize);
  Put32(at + 12, address);
  Put32(at + 16, rawSize);
  Put32(at + 20, rawPointer);
  Put32(at + 36, characteristics);
}

}  // namespace

std::vector<uint8_t> FixtureCode() {
  std::vector<uint8_t> code(0x180);
  // A fixed pattern beginning 0x90, 0x97, 0x9E, so a test can tell moved or damaged code from the
  // right bytes.
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(0x90 ^ (i * 7));
  return code;
}

std::vector<uint8_t> FixtureRelocations() {
  // One block for the page at 0x1000 with two entries.
  return {0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x10, 0xA0, 0x20, 0xA0};
}

std::vector<uint8_t> FixtureSymbols() {
  std::vector<uint8_t> symbols(0x48);
  for (size_t i = 0; i < symbols.size(); ++i) symbols[i] = static_cast<uint8_t>(0x53 + i);
  return symbols;
}

FixtureImage MakeImage(const ImageShape& shape, const std::vector<Resource>& resources) {
  const std::vector<uint8_t> tree = EncodeTree(resources);
  const bool behind = shape.relocationsAndSymbolsBehind;
  FixtureImage image;
  const size_t fileHeader = 0x84;
  const uint16_t optionalSize = shape.pe32plus ? 240 : 224;
  image.optionalHeader = fileHeader + 20;
  // For PE32+ the table starts at 0x84 + 20 + 240 = 392, and three headers of 40 bytes end at 512.
  // That is exactly 0x200, where the code begins, so a fourth section would need larger headers.
  image.sectionTable = image.optionalHeader + optionalSize;
  const uint32_t resourceRaw = AlignUp(static_cast<uint32_t>(tree.size()), kFileAlignment);
  image.resources = 0x400;
  // The next free page behind the resources: a tree of 0x1234 bytes takes two pages, which gives
  // 0x2000 + 0x2000 = 0x4000. Without a relocation section this is the end of the image.
  const uint32_t relocationAddress =
      kResourceAddress + AlignUp(static_cast<uint32_t>(tree.size()), kSectionAlignment);
  image.relocations = behind ? image.resources + resourceRaw : 0;
  // The relocation block is padded to one file alignment unit, and the symbols follow outside any
  // section.
  image.symbols = behind ? image.relocations + kFileAlignment : 0;
  const size_t size = behind ? image.symbols + FixtureSymbols().size() : image.resources + resourceRaw;
  std::vector<uint8_t>& bytes = image.bytes;
  bytes.assign(size, 0);

  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put32(&bytes[0x3C], 0x80);
  Put32(&bytes[0x80], 0x00004550);
  uint8_t* file = &bytes[fileHeader];
  Put16(file, shape.pe32plus ? 0x8664 : 0x14C);
  // The count must agree with the section headers written below.
  Put16(file + 2, behind ? 3 : 2);
  Put32(file + 8, static_cast<uint32_t>(image.symbols));
  Put16(file + 16, optionalSize);
  Put16(file + 18, 0x0022);

  uint8_t* optional = &bytes[image.optionalHeader];
  Put16(optional, shape.pe32plus ? 0x20B : 0x10B);
  Put32(optional + 4, kFileAlignment);                                        // SizeOfCode
  Put32(optional + 8, resourceRaw + (behind ? kFileAlignment : 0));           // SizeOfInitializedData
  Put32(optional + 16, 0x1000);                                               // entry point
  Put32(optional + 20, 0x1000);                                               // BaseOfCode
  // PE32+ has no BaseOfData; its 64-bit image base takes up both of these words.
  if (shape.pe32plus) {
    Put32(optional + 24, 0x40000000);
    Put32(optional + 28, 0x1);  // ImageBase 0x140000000
  } else {
    Put32(optional + 24, kResourceAddress);  // BaseOfData
    Put32(optional + 28, 0x400000);
  }
  Put32(optional + 32, kSectionAlignment);
  Put32(optional + 36, kFileAlignment);
  Put16(optional + 40, 5);
  Put16(optional + 48, 5);
  const uint32_t imageEnd = behind ? relocationAddress + kSectionAlignment
                                   : relocationAddress;
  Put32(optional + 56, imageEnd);
  Put32(optional + 60, 0x200);  // SizeOfHeaders
  Put32(optional + 64, 0x1234567);  // a stale checksum
  Put16(optional + 68, 2);          // GUI
  // The directories start 16 bytes later in PE32+, and the word before them is their count.
  // Entries take 8 bytes; number 2 is the resources and number 5 the base relocations.
  const size_t directories = shape.pe32plus ? 112 : 96;
  Put32(optional + directories - 4, 16);
  Put32(optional + directories + 8 * 2, kResourceAddress);
  Put32(optional + directories + 8 * 2 + 4, static_cast<uint32_t>(tree.size()));
  if (behind) {
    Put32(optional + directories + 8 * 5, relocationAddress);
    Put32(optional + directories + 8 * 5 + 4, static_cast<uint32_t>(FixtureRelocations().size()));
  }

  uint8_t* table = &bytes[image.sectionTable];
  // The virtual size 0x180 is the length of FixtureCode and has to change with it.
  PutSection(table, ".text", 0x180, 0x1000, kFileAlignment, 0x200, 0x60000020);
  PutSection(table + 40, ".rsrc", static_cast<uint32_t>(tree.size()), kResourceAddress,
             resourceRaw, static_cast<uint32_t>(image.resources), 0xC0000040);
  if (behind)
    PutSection(table + 80, ".reloc", static_cast<uint32_t>(FixtureRelocations().size()),
               relocationAddress, kFileAlignment, static_cast<uint32_t>(image.relocations),
               0x42000040);

  const std::vector<uint8_t> code = FixtureCode();
  std::copy(code.begin(), code.end(), bytes.begin() + 0x200);
  std::copy(tree.begin(), tree.end(), bytes.begin() + static_cast<ptrdiff_t>(image.resources));
  if (behind) {
    const std::vector<uint8_t> relocations = FixtureRelocations(), symbols = FixtureSymbols();
    std::copy(relocations.begin(), relocations.end(),
              bytes.begin() + static_cast<ptrdiff_t>(image.relocations));
    std::copy(symbols.begin(), symbols.end(), bytes.begin() + static_cast<ptrdiff_t>(image.symbols));
  }
  return image;
}

}  // namespace sfx::test
