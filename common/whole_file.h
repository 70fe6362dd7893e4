// Whole files as byte buffers, for the tools that read a stub, a splash image
// or a package in one piece.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_layer.h"

namespace sfx {

// Reads all of `path` into `*bytes`. False when it cannot be opened or read
// completely, or when it holds 2 GiB or more.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes,
                   Sharing sharing = Sharing::kReadWrite);

// Replaces `path` with `bytes`. False when it cannot be written completely.
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes);

}  // namespace sfx
