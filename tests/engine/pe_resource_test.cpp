// The portable resource writer: what it reads from a program image, what it
// writes back (every resource kept, the new one added or replaced, the tree
// in the order Windows' lookup needs, headers that describe the new layout),
// and what it makes of damaged and hostile images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/whole_file.h"
#include "engine/package_assembly.h"
#include "engine/pe_image.h"
#include "engine/resource_tree.h"
#include "engine/resource_update.h"
#include "tests/support/pe_fixture.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using pe::AlignUp;
using pe::Get16;
using pe::Get32;
using pe::PeImage;
using pe::PeResult;
using pe::Put16;
using pe::Put32;
using pe::Resource;
using pe::ResourceName;
using test::FixtureImage;
using test::ImageShape;
using test::MakeImage;

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31);
  return bytes;
}

Resource Make(ResourceName type, ResourceName name, uint16_t language, std::vector<uint8_t> bytes,
              uint32_t codePage = 0) {
  Resource resource;
  resource.type = std::move(type);
  resource.name = std::move(name);
  resource.language = language;
  resource.codePage = codePage;
  resource.bytes = std::move(bytes);
  return resource;
}

ResourceName Id(uint16_t id) { return ResourceName::Id(id); }
ResourceName Text(const char16_t* text) { return ResourceName::Text(text); }

// What a small program holds, in Windows' order: named types first, odd
// sizes (so data alignment shows), an empty resource, string tables in
// several languages and a manifest.
std::vector<Resource> ProgramResources() {
  std::vector<Resource> resources = {
      Make(Text(u"AVI"), Text(u"CLIP"), 0x0409, Bytes(333, 1)),
      Make(Text(u"AVI"), Id(7), 0, Bytes(0, 0)),
      Make(Id(3), Id(1), 0x0409, Bytes(1128, 2)),                // icon
      Make(Id(5), Id(102), 0x0409, Bytes(201, 3), 1252),         // dialog
      Make(Id(14), Id(128), 0x0409, Bytes(20, 4)),               // icon group
      Make(Id(24), Id(1), 0x0409, Bytes(381, 5)),                // manifest
  };
  // A string table block in three languages.
  for (uint16_t language : {0x0407, 0x0409, 0x0411})
    resources.push_back(Make(Id(6), Id(1), language, Bytes(57 + language % 13, language & 0xFF)));
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    return pe::NameBefore(a.type, b.type);
  });
  return resources;
}

Resource Splash(std::vector<uint8_t> bytes) {
  return Make(Text(u"GIF"), Text(u"ARCHIVE"), 0x0400, std::move(bytes));
}

std::string Describe(const Resource& resource) {
  auto name = [](const ResourceName& n) {
    return n.isText ? WideToUtf8(std::wstring(n.text.begin(), n.text.end())) : std::to_string(n.id);
  };
  return name(resource.type) + "/" + name(resource.name) + "/" + std::to_string(resource.language);
}

// Resources compared as sets: same keys, same bytes and code pages.
void ExpectSameResources(std::vector<Resource> actual, std::vector<Resource> expected) {
  auto order = [](const Resource& a, const Resource& b) { return Describe(a) < Describe(b); };
  std::sort(actual.begin(), actual.end(), order);
  std::sort(expected.begin(), expected.end(), order);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(Describe(actual[i]), Describe(expected[i]));
    EXPECT_TRUE(actual[i].bytes == expected[i].bytes) << Describe(expected[i]);
    EXPECT_EQ(actual[i].codePage, expected[i].codePage) << Describe(expected[i]);
  }
}

std::vector<Resource> ResourcesOf(const std::vector<uint8_t>& bytes) {
  PeImage image;
  std::vector<Resource> resources;
  EXPECT_EQ(PeImage::Parse(bytes.data(), bytes.size(), &image), PeResult::kOk);
  EXPECT_EQ(pe::ReadResources(image, &resources), PeResult::kOk);
  return resources;
}

// The headers of a rewritten image describe it: sections in order without
// gaps between their aligned ends, raw data inside the file, the resource
// directory covering exactly its section, every data entry 8-aligned inside
// it, SizeOfImage at the aligned end of the last section, no checksum.
void ExpectConsistentLayout(const std::vector<uint8_t>& bytes) {
  PeImage image;
  ASSERT_EQ(PeImage::Parse(bytes.data(), bytes.size(), &image), PeResult::kOk);
  const auto& sections = image.sections();
  for (size_t i = 0; i + 1 < sections.size(); ++i)
    EXPECT_EQ(sections[i + 1].virtualAddress,
              AlignUp(uint64_t{sections[i].virtualAddress} + sections[i].Extent(),
                      image.sectionAlignment()))
        << "section " << i + 1 << " does not follow section " << i;
  for (const pe::Section& section : sections) {
    EXPECT_EQ(section.rawSize % image.fileAlignment(), 0u);
    EXPECT_EQ(section.rawPointer % image.fileAlignment(), 0u);
    EXPECT_LE(uint64_t{section.rawPointer} + section.rawSize, bytes.size());
  }
  const uint8_t* optional = bytes.data() + image.optionalHeaderOffset();
  const pe::Section& last = sections.back();
  EXPECT_EQ(Get32(optional + pe::kSizeOfImageField),
            AlignUp(uint64_t{last.virtualAddress} + last.Extent(), image.sectionAlignment()));
  EXPECT_EQ(Get32(optional + pe::kCheckSumField), 0u);

  const pe::DataDirectory directory = image.Directory(pe::kResourceDirectory);
  const int home = image.SectionOf(directory.address);
  ASSERT_GE(home, 0);
  EXPECT_EQ(sections[home].virtualAddress, directory.address);
  EXPECT_EQ(sections[home].virtualSize, directory.size);
  EXPECT_GE(sections[home].rawSize, sections[home].virtualSize);
  // Walk the tree to every data entry.
  const uint8_t* section = bytes.data() + sections[home].rawPointer;
  const uint32_t rootEntries = Get16(section + 12) + Get16(section + 14);
  for (uint32_t t = 0; t < rootEntries; ++t) {
    const uint8_t* typeDir = section + (Get32(section + 16 + 8 * t + 4) & 0x7FFFFFFF);
    const uint32_t names = Get16(typeDir + 12) + Get16(typeDir + 14);
    for (uint32_t n = 0; n < names; ++n) {
      const uint8_t* nameDir = section + (Get32(typeDir + 16 + 8 * n + 4) & 0x7FFFFFFF);
      const uint32_t languages = Get16(nameDir + 12) + Get16(nameDir + 14);
      for (uint32_t l = 0; l < languages; ++l) {
        const uint8_t* data = section + Get32(nameDir + 16 + 8 * l + 4);
        EXPECT_EQ(Get32(data) % 8, 0u) << "resource data is 8-aligned";
        EXPECT_LE(Get32(data) + uint64_t{Get32(data + 4)}, directory.address + directory.size);
      }
    }
  }
}

TEST(PeResourceTest, AddingAndReplacingKeepsEveryOtherResourceAndTheRestOfTheImage) {
  const std::vector<uint8_t> splash = Bytes(4000, 9);
  const struct {
    const char* what;
    ImageShape shape;
  } kCases[] = {
      {"PE32, resources last", {false, false}},
      {"PE32+, resources last", {true, false}},
      {"PE32, relocations and symbols behind", {false, true}},
      {"PE32+, relocations and symbols behind", {true, true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<Resource> original = ProgramResources();
    const FixtureImage fixture = MakeImage(c.shape, original);
    ExpectSameResources(ResourcesOf(fixture.bytes), original);

    std::vector<uint8_t> bytes = fixture.bytes;
    ASSERT_EQ(pe::SetResource(&bytes, Splash(splash)), PeResult::kOk);
    std::vector<Resource> expected = original;
    expected.push_back(Splash(splash));
    ExpectSameResources(ResourcesOf(bytes), expected);
    ExpectConsistentLayout(bytes);

    PeImage image;
    ASSERT_EQ(PeImage::Parse(bytes.data(), bytes.size(), &image), PeResult::kOk);
    const std::vector<uint8_t> code = test::FixtureCode();
    EXPECT_TRUE(std::equal(code.begin(), code.end(), bytes.begin() + 0x200)) << "code moved";
    const int64_t growth = static_cast<int64_t>(bytes.size() - fixture.bytes.size());
    EXPECT_EQ(growth, static_cast<int64_t>(image.sections()[1].rawSize) -
                          static_cast<int64_t>(Get32(&fixture.bytes[fixture.sectionTable + 40 + 16])));
    const uint8_t* optional = bytes.data() + image.optionalHeaderOffset();
    EXPECT_EQ(int64_t{Get32(optional + pe::kSizeOfInitializedDataField)},
              Get32(&fixture.bytes[fixture.optionalHeader + pe::kSizeOfInitializedDataField]) + growth);
    if (c.shape.relocationsAndSymbolsBehind) {
      // The relocations moved with their section and are still found; the
      // symbol table moved with the end of the file.
      const pe::Section& relocations = image.sections()[2];
      EXPECT_EQ(image.Directory(pe::kBaseRelocationDirectory).address, relocations.virtualAddress);
      const std::vector<uint8_t> block = test::FixtureRelocations();
      const uint8_t* moved = image.At(relocations.virtualAddress, static_cast<uint32_t>(block.size()));
      ASSERT_NE(moved, nullptr);
      EXPECT_TRUE(std::equal(block.begin(), block.end(), moved));
      const uint32_t symbols = Get32(bytes.data() + image.fileHeaderOffset() + 8);
      EXPECT_EQ(symbols, fixture.symbols + growth);
      const std::vector<uint8_t> table = test::FixtureSymbols();
      ASSERT_EQ(bytes.size(), symbols + table.size());
      EXPECT_TRUE(std::equal(table.begin(), table.end(), bytes.begin() + symbols));
    }

    // The stub's lookup ignores case, so a differently cased key replaces
    // the splash (here with fewer bytes: the section shrinks again).
    Resource smaller = Make(Text(u"gif"), Text(u"Archive"), 0x0400, Bytes(10, 3));
    ASSERT_EQ(pe::SetResource(&bytes, smaller), PeResult::kOk);
    expected.back().bytes = smaller.bytes;  // under the key as it was spelt
    ExpectSameResources(ResourcesOf(bytes), expected);
    ExpectConsistentLayout(bytes);
    EXPECT_EQ(bytes.size(), fixture.bytes.size()) << "back to the size it had";
  }
}

TEST(PeResourceTest, DirectoriesAreInTheOrderWindowsSearches) {
  // Given in no order; Windows wants texts first, compared by their
  // uppercase ("_" lies between the upper- and lowercase letters), then ids
  // ascending, and languages ascending.
  std::vector<Resource> resources = {
      Make(Id(300), Id(1), 0, Bytes(1, 1)),   Make(Text(u"b"), Id(1), 0, Bytes(1, 2)),
      Make(Id(2), Id(1), 0x0409, Bytes(1, 3)), Make(Text(u"_x"), Id(1), 0, Bytes(1, 4)),
      Make(Id(2), Id(1), 0, Bytes(1, 5)),      Make(Text(u"A"), Id(1), 0, Bytes(1, 6)),
      Make(Id(17), Id(1), 0, Bytes(1, 7)),     Make(Id(2), Id(1), 0x0407, Bytes(1, 8)),
  };
  const std::vector<uint8_t> section = pe::LayOutResourceSection(resources, 0x5000);
  ASSERT_FALSE(section.empty());
  EXPECT_EQ(Get16(&section[12]), 3) << "named entries";
  EXPECT_EQ(Get16(&section[14]), 3) << "id entries";
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    const uint32_t field = Get32(&section[16 + 8 * i]);
    if (field & 0x80000000u) {
      const uint8_t* text = &section[field & 0x7FFFFFFF];
      std::string name;
      for (int u = 0; u < Get16(text); ++u) name += static_cast<char>(Get16(text + 2 + 2 * u));
      order.push_back(name);
    } else {
      order.push_back(std::to_string(field));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "b", "_x", "2", "17", "300"}));
  // Type 2 holds name 1 in three languages.
  const uint8_t* type2 = &section[Get32(&section[16 + 8 * 3 + 4]) & 0x7FFFFFFF];
  const uint8_t* name1 = &section[Get32(type2 + 16 + 4) & 0x7FFFFFFF];
  ASSERT_EQ(Get16(name1 + 14), 3);
  EXPECT_EQ(Get32(name1 + 16), 0u);
  EXPECT_EQ(Get32(name1 + 24), 0x0407u);
  EXPECT_EQ(Get32(name1 + 32), 0x0409u);
}

// The string tables copied for more regions are byte for byte the same: the
// section stores their bytes once and every copy's entry points at them,
// also after the image is rewritten.
TEST(PeResourceTest, IdenticalResourcesShareOneCopyOfTheirBytes) {
  const std::vector<uint8_t> table = Bytes(600, 7);
  const std::vector<Resource> resources = {
      Make(Id(6), Id(1), 0x0409, table), Make(Id(6), Id(1), 0x0007, Bytes(600, 8)),
      Make(Id(6), Id(1), 0x0009, table), Make(Id(6), Id(2), 0x0409, table)};
  const std::vector<uint8_t> section = pe::LayOutResourceSection(resources, 0x5000);
  ASSERT_FALSE(section.empty());
  EXPECT_LT(section.size(), 3 * table.size()) << "two distinct byte strings, not four";
  // Root -> type 6 -> names 1 (languages 0x0007, 0x0009, 0x0409) and 2.
  const uint8_t* type6 = &section[Get32(&section[16 + 4]) & 0x7FFFFFFF];
  auto dataAddress = [&](int name, int language) {
    const uint8_t* names = &section[Get32(type6 + 16 + 8 * name + 4) & 0x7FFFFFFF];
    return Get32(&section[Get32(names + 16 + 8 * language + 4)]);
  };
  EXPECT_EQ(dataAddress(0, 1), dataAddress(0, 2));
  EXPECT_EQ(dataAddress(1, 0), dataAddress(0, 2));
  EXPECT_NE(dataAddress(0, 0), dataAddress(0, 2));

  std::vector<uint8_t> bytes = MakeImage({true, true}, resources).bytes;
  ASSERT_EQ(StoreSplash(&bytes, Bytes(900, 3)), PeResult::kOk);
  std::vector<Resource> expected = resources;
  expected.push_back(Splash(Bytes(900, 3)));
  ExpectSameResources(ResourcesOf(bytes), expected);
  ExpectConsistentLayout(bytes);
}

// A change to a valid image and the result it must give.
struct Damage {
  const char* what;
  PeResult expected;
  void (*apply)(FixtureImage& image, bool pe32plus);
};

size_t Directories(const FixtureImage& image, bool pe32plus) {
  return image.optionalHeader + (pe32plus ? 112 : 96);
}
// The first entry of the root directory, and of the directory it leads to.
uint8_t* RootEntry(FixtureImage& image) { return &image.bytes[image.resources + 16]; }
uint8_t* TypeEntry(FixtureImage& image) {
  return &image.bytes[image.resources + (Get32(RootEntry(image) + 4) & 0x7FFFFFFF) + 16];
}
uint8_t* LanguageEntry(FixtureImage& image) {
  return &image.bytes[image.resources + (Get32(TypeEntry(image) + 4) & 0x7FFFFFFF) + 16];
}

const Damage kDamage[] = {
    {"no MZ", PeResult::kNotAProgram, [](FixtureImage& i, bool) { i.bytes[0] = 'X'; }},
    {"PE header pointer past the end", PeResult::kNotAProgram,
     [](FixtureImage& i, bool) { Put32(&i.bytes[0x3C], 0xFFFFFFF0); }},
    {"no PE signature", PeResult::kNotAProgram, [](FixtureImage& i, bool) { i.bytes[0x81] = 'X'; }},
    {"unknown optional header", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put16(&i.bytes[i.optionalHeader], 0x107); }},
    {"optional header past the end", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put16(&i.bytes[0x84 + 16], 0xFFFF); }},
    {"optional header too short for its directories", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put16(&i.bytes[0x84 + 16], 100); }},
    {"no sections", PeResult::kDamagedHeaders, [](FixtureImage& i, bool) { Put16(&i.bytes[0x86], 0); }},
    {"section table past the end", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put16(&i.bytes[0x86], 0xFFFF); }},
    {"file alignment 0", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put32(&i.bytes[i.optionalHeader + 36], 0); }},
    {"file alignment not a power of two", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put32(&i.bytes[i.optionalHeader + 36], 0x300); }},
    {"raw data past the end", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put32(&i.bytes[i.sectionTable + 40 + 16], 0x7FFFFFFF); }},
    {"sections overlap", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put32(&i.bytes[i.sectionTable + 40 + 12], 0x1100); }},
    {"resources inside the headers", PeResult::kDamagedHeaders,
     [](FixtureImage& i, bool) { Put32(&i.bytes[i.sectionTable + 40 + 20], 0x100); }},
    {"no resource directory", PeResult::kNoResources,
     [](FixtureImage& i, bool p) { Put32(&i.bytes[Directories(i, p) + 16], 0); }},
    {"resource directory outside every section", PeResult::kDamagedResources,
     [](FixtureImage& i, bool p) { Put32(&i.bytes[Directories(i, p) + 16], 0x900000); }},
    {"resource directory inside its section", PeResult::kSectionsNotMovable,
     [](FixtureImage& i, bool p) { Put32(&i.bytes[Directories(i, p) + 16], 0x2010); }},
    {"another directory in the resource section", PeResult::kSectionsNotMovable,
     [](FixtureImage& i, bool p) { Put32(&i.bytes[Directories(i, p) + 8 * 9], 0x2008); }},
    {"signed", PeResult::kSigned,
     [](FixtureImage& i, bool p) {
       Put32(&i.bytes[Directories(i, p) + 32], static_cast<uint32_t>(i.bytes.size()));
       Put32(&i.bytes[Directories(i, p) + 36], 8);
     }},
    {"root lists more entries than the section holds", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put16(&i.bytes[i.resources + 14], 0xFFFF); }},
    {"subdirectory past the section", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(RootEntry(i) + 4, 0x80FFFFF0); }},
    {"subdirectory loops to the root", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(TypeEntry(i) + 4, 0x80000000); }},
    {"two types share a directory", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(RootEntry(i) + 8 + 4, Get32(RootEntry(i) + 4)); }},
    {"data where a directory belongs", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(RootEntry(i) + 4, Get32(LanguageEntry(i) + 4)); }},
    {"directory where data belongs", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(LanguageEntry(i) + 4, 0x80000000); }},
    {"name text past the section", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(RootEntry(i), 0x8000FFF0); }},
    {"name text longer than the section", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) {
       const uint32_t text = Get32(RootEntry(i)) & 0x7FFFFFFF;
       Put16(&i.bytes[i.resources + text], 0xFFFF);
     }},
    {"id wider than 16 bits", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(TypeEntry(i) + 8, 0x00012345); }},
    {"language named by a text", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(LanguageEntry(i), Get32(RootEntry(i))); }},
    {"data entry past the section", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(LanguageEntry(i) + 4, 0x00FFFFF0); }},
    {"data larger than the section", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) {
       Put32(&i.bytes[i.resources + Get32(LanguageEntry(i) + 4) + 4], 0xFFFFFFF0);
     }},
    {"data outside every section", PeResult::kDamagedResources,
     [](FixtureImage& i, bool) { Put32(&i.bytes[i.resources + Get32(LanguageEntry(i) + 4)], 0x10); }},
};

TEST(PeResourceTest, DamagedImagesGiveAResultAndStayUnchanged) {
  for (bool pe32plus : {false, true}) {
    for (const Damage& damage : kDamage) {
      SCOPED_TRACE(testing::Message() << damage.what << (pe32plus ? " (PE32+)" : " (PE32)"));
      FixtureImage image = MakeImage({pe32plus, false}, ProgramResources());
      damage.apply(image, pe32plus);
      std::vector<uint8_t> bytes = image.bytes;
      EXPECT_EQ(pe::SetResource(&bytes, Splash(Bytes(100, 1))), damage.expected);
      EXPECT_TRUE(bytes == image.bytes);
    }
  }
  // What lies behind the resources must be free to move.
  for (const auto& [what, offset, value] :
       {std::tuple{"code behind the resources", size_t{36}, uint32_t{0x60000020}},
        std::tuple{"relocations not discardable", size_t{36}, uint32_t{0x40000040}}}) {
    SCOPED_TRACE(what);
    FixtureImage image = MakeImage({true, true}, ProgramResources());
    Put32(&image.bytes[image.sectionTable + 80 + offset], value);
    std::vector<uint8_t> bytes = image.bytes;
    EXPECT_EQ(pe::SetResource(&bytes, Splash(Bytes(100, 1))), PeResult::kSectionsNotMovable);
  }
}

// A small image whose many language entries all sit below the same long type
// and name texts: each entry would get its own copy of both. The reader
// refuses it before the copies outgrow the image; the same shape with a few
// languages is read as it always was.
TEST(PeResourceTest, NameTextsRepeatedByManyEntriesAreRefused) {
  const std::u16string longText(0xFFFF, u'N');
  for (const auto& [languages, expected] :
       {std::pair{uint16_t{4}, PeResult::kOk}, std::pair{uint16_t{2000}, PeResult::kResourcesTooLarge}}) {
    SCOPED_TRACE(testing::Message() << languages << " languages");
    // One resource whose data is room for a language directory, written
    // there afterwards, all of whose entries name the one data entry.
    FixtureImage image = MakeImage(
        {true, false}, {Make(ResourceName::Text(longText), ResourceName::Text(longText), 1,
                             std::vector<uint8_t>(16 + 8 * size_t{languages}, 0))});
    const uint32_t sectionAddress = Get32(&image.bytes[Directories(image, true) + 16]);
    const uint32_t dataEntry = Get32(LanguageEntry(image) + 4);
    const uint32_t directory = Get32(&image.bytes[image.resources + dataEntry]) - sectionAddress;
    uint8_t* header = &image.bytes[image.resources + directory];
    Put16(header + 14, languages);
    for (uint32_t k = 0; k < languages; ++k) {
      Put32(header + 16 + 8 * k, k + 1);
      Put32(header + 16 + 8 * k + 4, dataEntry);
    }
    Put32(TypeEntry(image) + 4, 0x80000000u | directory);
    Put32(&image.bytes[image.resources + dataEntry + 4], 0);  // no data to copy: only the texts

    PeImage parsed;
    ASSERT_EQ(PeImage::Parse(image.bytes.data(), image.bytes.size(), &parsed), PeResult::kOk);
    std::vector<Resource> resources;
    EXPECT_EQ(pe::ReadResources(parsed, &resources), expected);
    if (expected == PeResult::kOk) {
      EXPECT_EQ(resources.size(), languages);
      continue;
    }
    std::vector<uint8_t> bytes = image.bytes;
    EXPECT_EQ(pe::SetResource(&bytes, Splash(Bytes(100, 1))), PeResult::kResourcesTooLarge);
    EXPECT_FALSE(HasSplash(image.bytes.data(), image.bytes.size()));
  }
}

// Whatever a cut or scrambled image makes of the writer, it never reads
// outside the image, and what it accepts it writes out as a sound image.
TEST(PeResourceTest, CutAndScrambledImagesNeverBreakTheWriter) {
  const FixtureImage image = MakeImage({true, true}, ProgramResources());
  for (size_t length = 0; length < image.bytes.size(); ++length) {
    std::vector<uint8_t> bytes(image.bytes.begin(), image.bytes.begin() + length);
    const PeResult result = pe::SetResource(&bytes, Splash(Bytes(50, 2)));
    if (length < image.symbols) {
      EXPECT_NE(result, PeResult::kOk) << "cut at " << length;
    }
  }
  std::srand(14);
  const size_t scrambled = image.relocations + 16;  // headers, resources and relocations
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = image.bytes;
    for (int flips = 1 + std::rand() % 4; flips > 0; --flips)
      bytes[std::rand() % scrambled] ^= static_cast<uint8_t>(1 + std::rand() % 255);
    if (pe::SetResource(&bytes, Splash(Bytes(50, 2))) != PeResult::kOk) continue;
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::vector<Resource> resources = ResourcesOf(bytes);
    EXPECT_EQ(std::count_if(resources.begin(), resources.end(),
                            [](const Resource& r) { return pe::SameName(r.type, Text(u"GIF")); }),
              1);
  }
}

// A package's stub image: with the splash when the stub can take it, as it
// was otherwise (but for the two fields signing rewrites, which the writer
// clears); the archive follows the image either way.
TEST(PeResourceTest, PackagesCarryTheSplashInTheirStubImage) {
  test::TempFolder dir;
  const std::string gif = "GIF89a splash";
  test::WriteBytes(dir / L"splash.gif", gif);
  test::WriteBytes(dir / L"empty.gif", "");
  test::WriteBytes(dir / L"setup.exe", "setup program");
  const std::vector<uint8_t> program = MakeImage({true, true}, ProgramResources()).bytes;
  std::vector<uint8_t> withSplash = program;
  ASSERT_EQ(StoreSplash(&withSplash, std::vector<uint8_t>(gif.begin(), gif.end())), PeResult::kOk);
  // What sfxpack reports as "splash" sees the stored one and no other.
  EXPECT_TRUE(HasSplash(withSplash.data(), withSplash.size()));
  EXPECT_FALSE(HasSplash(program.data(), program.size()));
  std::vector<uint8_t> programAsWritten = program;
  pe::ClearSignatureFields(programAsWritten.data(), programAsWritten.size());
  const std::vector<uint8_t> notAProgram = {'M', 'Z', 'f', 'a', 'k', 'e'};
  const struct {
    const char* what;
    const std::vector<uint8_t>& stub;
    const wchar_t* splash;
    const std::vector<uint8_t>& image;
  } kCases[] = {
      {"splash stored", program, L"splash.gif", withSplash},
      {"no splash given", program, L"", programAsWritten},
      {"splash missing", program, L"gone.gif", programAsWritten},
      {"splash empty", program, L"empty.gif", programAsWritten},
      {"stub cannot take it", notAProgram, L"splash.gif", notAProgram},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PackageArchive archive;
    archive.AddFile(dir / L"setup.exe", dir.path());
    archive.RefreshSizes();
    const std::wstring splash = *c.splash ? dir / c.splash : L"";
    ASSERT_EQ(AssemblePackage(archive, c.stub.data(), c.stub.size(), dir / L"p.exe", nullptr,
                              nullptr, splash),
              kResultSuccess);
    const std::string package = test::ReadBytes(dir / L"p.exe");
    ASSERT_GE(package.size(), c.image.size());
    EXPECT_EQ(package.compare(0, c.image.size(), std::string(c.image.begin(), c.image.end())), 0);
    const test::DecodedPackage decoded = test::DecodePackage(package);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.entries.at(0).dataOffset, static_cast<int32_t>(c.image.size()));
  }
  // The file form rewrites a program in place, or leaves it as it was.
  test::WriteBytes(dir / L"stub.exe", std::string(program.begin(), program.end()));
  EXPECT_FALSE(AddSplashResource(dir / L"stub.exe", dir / L"gone.gif"));
  EXPECT_EQ(test::ReadBytes(dir / L"stub.exe"), std::string(program.begin(), program.end()));
  EXPECT_TRUE(AddSplashResource(dir / L"stub.exe", dir / L"splash.gif"));
  EXPECT_EQ(test::ReadBytes(dir / L"stub.exe"), std::string(withSplash.begin(), withSplash.end()));
}

// The stubs of the Windows builds, when this machine built them: the splash
// goes in and every resource they had comes out the same.
TEST(PeResourceTest, BuiltStubsTakeTheSplashAndKeepTheirResources) {
  const char* list = std::getenv("SFX_STUB_IMAGES");
  int tried = 0;
  std::string paths = list ? list : "";
  for (size_t start = 0; start < paths.size();) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    const std::string path = paths.substr(start, end - start);
    start = end + 1;
    std::vector<uint8_t> stub;
    if (path.empty() || !ReadWholeFile(Utf8ToWide(path.data(), path.size()), &stub)) continue;
    SCOPED_TRACE(path);
    ++tried;
    const std::vector<Resource> original = ResourcesOf(stub);
    EXPECT_GE(original.size(), 17u) << "icons, dialogs, 17 string tables, manifest";
    const std::vector<uint8_t> gif = Bytes(7000, 5);
    std::vector<uint8_t> bytes = stub;
    ASSERT_EQ(StoreSplash(&bytes, gif), PeResult::kOk);
    std::vector<Resource> expected = original;
    expected.push_back(Splash(gif));
    ExpectSameResources(ResourcesOf(bytes), expected);
    ExpectConsistentLayout(bytes);
  }
  if (tried == 0) GTEST_SKIP() << "no built stub named in SFX_STUB_IMAGES (colon-separated)";
}

}  // namespace
}  // namespace sfx
