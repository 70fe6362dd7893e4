#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

namespace sfx {
namespace {

uLong Crc(const std::string& bytes, size_t chunk) {
  uLong crc = crc32(0, nullptr, 0);
  for (size_t at = 0; at < bytes.size(); at += chunk)
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at),
                static_cast<uInt>(std::min(chunk, bytes.size() - at)));
  return crc;
}

// Published CRC-32 check values, fed whole and in pieces (the running value
// carries over between calls as zlib's callers rely on).
TEST(CompactCrc32Test, KnownValues) {
  static const struct {
    std::string input;
    uLong crc;
  } kCases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1000, '\0'), 0x060B1780u},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Crc(c.input, c.input.size() + 1), c.crc) << c.input.size() << " bytes whole";
    EXPECT_EQ(Crc(c.input, 7), c.crc) << c.input.size() << " bytes in pieces of 7";
  }
}

// zlib takes its CRC-32 from here for gzip streams: the trailer it writes
// carries the check value, and inflate accepts the stream it checks.
TEST(CompactCrc32Test, GzipStreamRoundTrip) {
  const std::string text = "123456789";
  Bytef packed[128];
  z_stream out{};
  ASSERT_EQ(deflateInit2(&out, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  out.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  out.avail_in = static_cast<uInt>(text.size());
  out.next_out = packed;
  out.avail_out = sizeof(packed);
  ASSERT_EQ(deflate(&out, Z_FINISH), Z_STREAM_END);
  const size_t packedSize = sizeof(packed) - out.avail_out;
  deflateEnd(&out);
  const Bytef* trailer = packed + packedSize - 8;
  EXPECT_EQ(trailer[0] | trailer[1] << 8 | trailer[2] << 16 | static_cast<uLong>(trailer[3]) << 24,
            0xCBF43926u);

  char unpacked[16] = {};
  z_stream in{};
  ASSERT_EQ(inflateInit2(&in, 15 + 16), Z_OK);
  in.next_in = packed;
  in.avail_in = static_cast<uInt>(packedSize);
  in.next_out = reinterpret_cast<Bytef*>(unpacked);
  in.avail_out = sizeof(unpacked);
  EXPECT_EQ(inflate(&in, Z_FINISH), Z_STREAM_END);
  inflateEnd(&in);
  EXPECT_EQ(std::string(unpacked, text.size()), text);
}

}  // namespace
}  // namespace sfx
