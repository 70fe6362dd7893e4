#include "engine/package_format.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sfx::format {

namespace {
constexpr uint64_t kSumLimit = 2000000;
}

void ByteSum::Add(const unsigned char* data, size_t size) {
#if defined(__SSE2__)
  // A sum of absolute differences against zero adds eight bytes into each
  // 64-bit lane: sixteen bytes an instruction, so the pass is bound by the
  // read, not by the sum.
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  for (; size >= 16; data += 16, size -= 16)
    lanes = _mm_add_epi64(
        lanes, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), zero));
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), lanes);
  total_ += halves[0] + halves[1];
#endif
  // Blocks small enough for a 32-bit lane sum let the compiler vectorise.
  constexpr size_t kBlock = size_t{1} << 16;
  while (size > 0) {
    size_t n = size < kBlock ? size : kBlock;
    uint32_t block = 0;
    for (size_t i = 0; i < n; ++i) block += data[i];
    total_ += block;
    data += n;
    size -= n;
  }
}

void ByteSum::Remove(const unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) total_ -= data[i];
}

uint32_t ByteSum::Value() const {
  return total_ == 0 ? 0 : static_cast<uint32_t>((total_ - 1) % kSumLimit + 1);
}

bool SumPrefix(ByteSource& source, int64_t end, ByteSum* sum) {
  constexpr size_t blockSize = size_t{1} << 20;
  std::vector<unsigned char> block(static_cast<size_t>(std::min<int64_t>(end, blockSize)));
  for (int64_t done = 0; done < end;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(end - done, static_cast<int64_t>(blockSize)));
    if (!source.ReadAt(done, block.data(), want)) return false;
    sum->Add(block.data(), want);
    done += static_cast<int64_t>(want);
  }
  return true;
}

void PutInt32(int32_t value, unsigned char* out) { PutUint32(static_cast<uint32_t>(value), out); }

int32_t GetInt32(const unsigned char* in) { return static_cast<int32_t>(GetUint32(in)); }

void PutUint32(uint32_t value, unsigned char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetUint32(const unsigned char* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return v;
}

const char16_t* VersionText(EntryMethod method) {
  return method == EntryMethod::kLzma ? kVersionLzma : kVersion;
}

bool MethodOfVersion(const unsigned char* field, EntryMethod* method) {
  for (EntryMethod known : {EntryMethod::kZlib, EntryMethod::kLzma}) {
    if (MatchesUnits(field, VersionText(known), kVersionUnits)) {
      *method = known;
      return true;
    }
  }
  return false;
}

void PutDigits(uint64_t value, int digits, unsigned char* out) {
  for (int i = digits - 1; i >= 0; --i) {
    out[2 * i] = static_cast<unsigned char>('0' + value % 10);
    out[2 * i + 1] = 0;
    value /= 10;
  }
}

static char Narrow(const unsigned char* in, int i) {
  unsigned unit = in[2 * i] | (in[2 * i + 1] << 8);
  return unit < 0x80 ? static_cast<char>(unit) : '?';
}

int64_t ParseDigits(const unsigned char* in, int units) {
  int i = 0;
  while (i < units && (Narrow(in, i) == ' ' || (Narrow(in, i) >= '\t' && Narrow(in, i) <= '\r'))) ++i;
  bool negative = false;
  if (i < units && (Narrow(in, i) == '+' || Narrow(in, i) == '-')) negative = Narrow(in, i++) == '-';
  int64_t value = 0;
  for (; i < units && Narrow(in, i) >= '0' && Narrow(in, i) <= '9'; ++i)
    value = value * 10 + (Narrow(in, i) - '0');  // at most 13 digits: no overflow
  return negative ? -value : value;
}

bool MatchesUnits(const unsigned char* in, const char16_t* text, int units) {
  for (int i = 0; i < units; ++i)
    if ((in[2 * i] | (in[2 * i + 1] << 8)) != text[i]) return false;
  return true;
}

int Percentage(int64_t consumed, int64_t size) {
  if (size == 0) return 100;
  if (size <= 10000000) return static_cast<int>(consumed * 100 / size);
  return static_cast<int>(consumed / (size / 100));
}

}  // namespace sfx::format
