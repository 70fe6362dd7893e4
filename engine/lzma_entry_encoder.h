// The LZMA method's encoder: one entry's data as engine/package_format.h lays
// it out (filter byte, properties, raw stream without end marker, CRC-32 of
// the unpacked bytes). Built on the LZMA SDK's encoder (public domain).
#pragma once
#include <cstdint>

#include "common/file_layer.h"
#include "engine/entry_compressor.h"

namespace sfx {

// The encoder's settings, chosen by measurement (see the README). The
// dictionary shrinks to the entry's length for smaller entries, so the
// window allocated for decoding never exceeds the file.
constexpr uint32_t kLzmaDictionaryBytes = uint32_t{32} << 20;
constexpr int kLzmaNiceLength = 64;  // the encoder's "fast bytes"

// An encoder's binary tree and hash take about 12 bytes per dictionary byte;
// the number of threads that compress with LZMA at once is kept within
// kLzmaMemoryBudget (a 32-bit builder has 2 GiB of address space in all).
constexpr uint64_t kLzmaEncoderBytes = uint64_t{12} * kLzmaDictionaryBytes;
constexpr uint64_t kLzmaMemoryBudget = sizeof(void*) == 4 ? uint64_t{1} << 30 : uint64_t{4} << 30;
constexpr int kMaxLzmaJobs = static_cast<int>(kLzmaMemoryBudget / kLzmaEncoderBytes);

// lp and pb for data that is not machine code, by a trial on a sample from
// the middle of `source` (read at its current position, which it keeps):
// the same bytes give the same choice on every system.
void ChooseLzmaContextBits(File& source, int64_t sourceLength, int* lp, int* pb);

// With `withFilterByte` ("1.21"), x86 and x86-64 programs and libraries
// (judged by their header) go through the x86 filter; without it the entry
// has the first layout ("1.20"), unfiltered.
EntryCompression CompressLzmaEntry(File& source, int64_t sourceLength, EntrySink& sink,
                                   bool withFilterByte);

}  // namespace sfx
