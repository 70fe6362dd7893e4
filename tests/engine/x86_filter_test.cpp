#include "engine/x86_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/support/test_support.h"

namespace sfx {
namespace {

// Runs `data` through the streaming filter in pieces of the sizes `random`
// picks, carrying the held-back tail the way the LZMA encoder and decoder do.
std::string Stream(const std::string& data, X86Filter::Direction direction, std::mt19937& random,
                   size_t largestPiece, uint32_t start = 0) {
  X86Filter filter(direction, start);
  std::string out, pending;
  size_t at = 0;
  while (at < data.size()) {
    const size_t piece = std::min<size_t>(1 + random() % largestPiece, data.size() - at);
    pending += data.substr(at, piece);
    at += piece;
    const size_t done = filter.Convert(reinterpret_cast<unsigned char*>(&pending[0]), pending.size());
    EXPECT_LE(pending.size() - done, 4u);
    out += pending.substr(0, done);
    pending.erase(0, done);
  }
  return out + pending;  // the stream's end: the tail stays as it is
}

// "" when `got` equals `want`, else their sizes and the first offset where
// they differ: a failure prints one line, not megabytes.
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  const size_t common = std::min(got.size(), want.size());
  size_t at = 0;
  while (at < common && got[at] == want[at]) ++at;
  return std::to_string(got.size()) + " bytes against " + std::to_string(want.size()) +
         ", first difference at offset " + std::to_string(at);
}

// The streaming filter equals the filter's plain definition however the
// stream is cut, and decoding gives the original back.
TEST(X86FilterTest, StreamingEqualsTheDefinitionAndDecodingUndoesIt) {
  const std::string code = test::MachineCodeLike(300000, 7);
  const std::string encoded = test::X86Reference(code, true);
  ASSERT_NE(Difference(encoded, code), "");
  EXPECT_EQ(Difference(test::X86Reference(encoded, false), code), "");
  std::mt19937 random(11);
  for (size_t largestPiece : {1, 3, 7, 4096, 70000}) {
    EXPECT_EQ(Difference(Stream(code, X86Filter::kEncode, random, largestPiece), encoded), "") << largestPiece;
    EXPECT_EQ(Difference(Stream(encoded, X86Filter::kDecode, random, largestPiece), code), "") << largestPiece;
  }
  // Random bytes hold every pattern; placed across the 2^25 positions where
  // the converted values wrap, and across the 2^32 where the position does.
  const std::string noise = test::MakeData(1 << 20, 12, false);
  for (const uint32_t start : {(uint32_t{1} << 25) - 300000, uint32_t{0} - 500000}) {
    const std::string encodedNoise = Stream(noise, X86Filter::kEncode, random, 70000, start);
    EXPECT_EQ(Difference(encodedNoise, test::X86Reference(noise, true, start)), "") << start;
    EXPECT_EQ(Difference(Stream(encodedNoise, X86Filter::kDecode, random, 70000, start), noise), "") << start;
  }
}

TEST(X86FilterTest, MachineCodeIsKnownByItsHeader) {
  auto pe = [](uint16_t machine) {
    std::string image(0x200, '\0');
    image.replace(0, 2, "MZ");
    image[0x3C] = static_cast<char>(0x80);
    image.replace(0x80, 4, std::string("PE\0\0", 4));
    image[0x84] = static_cast<char>(machine & 0xFF);
    image[0x85] = static_cast<char>(machine >> 8);
    return image;
  };
  auto elf = [](uint8_t machine) {
    std::string image = test::MachineCodeLike(100, 1);
    image[18] = static_cast<char>(machine);
    return image;
  };
  std::string farHeader = pe(0x8664);
  farHeader[0x3C] = static_cast<char>(0xFC);  // the signature would lie past the bytes given
  const struct {
    const char* what;
    std::string head;
    bool code;
  } kCases[] = {
      {"PE x86-64", pe(0x8664), true},
      {"PE i386", pe(0x14C), true},
      {"PE ARM64", pe(0xAA64), false},
      {"PE header beyond the bytes", farHeader.substr(0, 0x100), false},
      {"ELF x86-64", elf(62), true},
      {"ELF i386", elf(3), true},
      {"ELF AArch64", elf(183), false},
      {"text", "MZ is how this line begins, and it goes on for a while......................", false},
      {"too short", "\x7F" "ELF", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(IsX86MachineCode(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()), c.code)
        << c.what;
}

}  // namespace
}  // namespace sfx
