// The LZMA method's decoder: one entry of either LZMA layout (filter byte in
// "1.21" only, properties, raw stream, CRC-32 of the unpacked bytes). Built on
// the LZMA SDK's decoder (public domain).
#pragma once
#include "engine/entry_decoder.h"

namespace sfx {

// Refuses a dictionary above format::kMaxLzmaDictionary; allocates a window
// of at most the entry's unpacked size from buffers.memory.
// Otherwise as DecodeEntry.
EntryProblem DecodeLzmaEntry(format::EntryMethod method, ByteSource& source, const PackageEntry& entry, OutputFile& output,
                             DecodeBuffers& buffers, const std::atomic<bool>& cancelled,
                             DecodeProgress* progress);

// DecoderBytes for the LZMA layouts.
uint64_t LzmaDecoderBytes(format::EntryMethod method, ByteSource& source, const PackageEntry& entry);

}  // namespace sfx
