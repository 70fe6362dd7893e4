// The x86 filter of LZMA entries: machine code compresses better when the
// 32-bit displacement of each CALL (E8) and JMP (E9) is stored as the
// absolute target, since calls to one function then repeat the same bytes.
// Only displacements within +-16 MiB (top byte 00 or FF) are converted, into
// a value of the same range (25-bit wrap-around, sign-extended), so the
// decoder finds exactly the instructions the encoder converted: it scans the
// same opcode bytes, which the filter never changes, and skips the same four
// displacement bytes after each one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sfx {

class X86Filter {
 public:
  enum Direction { kEncode, kDecode };
  // `position`: the stream offset of the first byte passed, 0 at a
  // stream's start (tests start further on).
  explicit X86Filter(Direction direction, uint32_t position = 0)
      : direction_(direction), position_(position) {}

  // Converts data[0, size) in place, `data` following what was passed
  // before. Returns how many leading bytes are final; the rest (at most 4)
  // must be passed again at the front of the next call, with what follows
  // them. At the end of the stream such a tail stays as it is.
  size_t Convert(unsigned char* data, size_t size);

 private:
  Direction direction_;
  uint32_t position_;  // stream offset of data[0], modulo 2^32
};

// True for an ELF or PE image of x86 or x86-64 code, judged by the header
// in `head` (the file's first `size` bytes).
bool IsX86MachineCode(const unsigned char* head, size_t size);

}  // namespace sfx
