// Linked into the Windows programs in place of zlib's own crc32.o, whose
// sliced tables and unrolled loops take some 12 KB. zlib needs CRC-32 only
// for gzip streams; the packages are zlib streams (Adler-32), so inflate and
// deflate never call this here. It stays a complete CRC-32 all the same, so
// that a gzip stream would still be checked correctly, only more slowly.
#include <zlib.h>

#include <cstdint>

extern "C" uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 0;  // zlib's way of asking for the initial value
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  while (len-- > 0) {
    c ^= *buf++;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}
