// Decoded bytes on their way to an entry's file: the x86 filter undone on a
// copy where the entry went through it (the decoder's window must stay as
// decoded: later matches copy from it), and the CRC-32 of what was written
// kept for the entry's check.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/extraction_output.h"
#include "engine/x86_filter.h"

namespace sfx {

class FilteredOutput {
 public:
  // `output` null: the bytes are only checked, not written. `staging` is
  // scratch space of at least 5 bytes.
  FilteredOutput(OutputFile* output, std::vector<unsigned char>& staging, bool filtered)
      : output_(output), staging_(staging), filtered_(filtered) {}

  bool Write(const unsigned char* data, size_t size) {
    if (!filtered_) return Emit(data, size);
    while (size > 0) {
      const size_t take = std::min(size, staging_.size() - held_);
      std::memcpy(staging_.data() + held_, data, take);
      data += take;
      size -= take;
      const size_t filled = held_ + take;
      const size_t done = filter_.Convert(staging_.data(), filled);
      if (!Emit(staging_.data(), done)) return false;
      held_ = filled - done;
      std::memmove(staging_.data(), staging_.data() + done, held_);
    }
    return true;
  }
  // The stream's last bytes, too short for an instruction, go out as they are.
  bool Finish() { return Emit(staging_.data(), held_); }
  uint32_t crc() const { return crc_; }

 private:
  bool Emit(const unsigned char* data, size_t size) {
    if (size == 0) return true;
    if (output_ && !output_->Write(data, size)) return false;
    crc_ = static_cast<uint32_t>(crc32(crc_, data, static_cast<uInt>(size)));
    return true;
  }

  OutputFile* output_;
  std::vector<unsigned char>& staging_;
  const bool filtered_;
  X86Filter filter_{X86Filter::kDecode};
  size_t held_ = 0;
  uint32_t crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
};

}  // namespace sfx
