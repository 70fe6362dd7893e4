// The LZMA method's encoder: one entry's data as the "1.20" format lays it
// out (properties, raw stream without end marker, CRC-32 of the unpacked
// bytes). Built on the LZMA SDK's encoder (public domain).
#pragma once
#include <cstdint>

#include "common/file_layer.h"
#include "engine/entry_compressor.h"

namespace sfx {

// The encoder's settings, chosen by measurement (see the README). The
// dictionary shrinks to the entry's length for smaller entries, so the
// window allocated for decoding never exceeds the file.
constexpr uint32_t kLzmaDictionaryBytes = uint32_t{32} << 20;
constexpr int kLzmaNiceLength = 273;  // the encoder's "fast bytes"

EntryCompression CompressLzmaEntry(File& source, int64_t sourceLength, EntrySink& sink);

}  // namespace sfx
