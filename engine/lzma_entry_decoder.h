// The LZMA method's decoder: one "1.20" entry (properties, raw stream, CRC-32
// of the unpacked bytes). Built on the LZMA SDK's decoder (public domain).
#pragma once
#include "engine/entry_decoder.h"

namespace sfx {

// Refuses a dictionary above format::kMaxLzmaDictionary; allocates a window
// of at most the entry's unpacked size.
DecodeOutcome DecodeLzmaEntry(ByteSource& source, const EntrySpan& span, OutputFile& output,
                              DecodeBuffers& buffers, DecodeObserver& observer);

}  // namespace sfx
