// Linked into the Windows programs in place of zlib's own crc32.o, whose
// sliced tables and unrolled loops take some 12 KB. zlib itself needs CRC-32
// only for gzip streams (the zlib streams of "1.10" packages carry Adler-32);
// LZMA entries carry a CRC-32 of their bytes, which the stub checks as it
// unpacks, so this is one table lookup a byte: the bit-by-bit loop would cost
// a third of the LZMA decoder's time.
#include <zlib.h>

#include <array>
#include <cstdint>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

extern "C" uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 0;  // zlib's way of asking for the initial value
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  while (len-- > 0) c = kTable[(c ^ *buf++) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
