/*
 * Converts branch operands in a stream passed piece by piece, and recognises x86 files by their
 * headers. position_ carries the stream offset between calls, so both directions must start from
 * the same offset.
 */
#include "engine/x86_filter.h"

#include "engine/little_endian.h"
#include "engine/pe_image.h"

namespace sfx {

size_t X86Filter::Convert(unsigned char* data, size_t size) {
  size_t i = 0;
  while (i + 5 <= size) {
    if ((data[i] & 0xFE) != 0xE8) {
      ++i;
      continue;
    }
    unsigned char* operand = data + i + 1;
    if (operand[3] == 0x00 || operand[3] == 0xFF) {
      const uint32_t next = position_ + static_cast<uint32_t>(i) + 5;  // where the displacement counts from
      const uint32_t value = le::Get32(operand);
      // At offset 0, E8 with displacement 0x10 has next = 5 and is stored as 0x15; decoding
      // subtracts 5 again. Sign-extending bit 24 keeps the top byte 00 or FF, so the decoder's
      // test above picks the same operands.
      uint32_t converted = (direction_ == kEncode ? value + next : value - next) & 0x1FFFFFF;
      if (converted & 0x1000000) converted |= 0xFE000000;
      le::Put32(operand, converted);
    }
    i += 5;
  }
  position_ += static_cast<uint32_t>(i);
  return i;
}

bool IsX86MachineCode(const unsigned char* head, size_t size) {
  // ELF: e_machine 3 (i386) or 62 (x86-64), little-endian as x86 files are.
  if (size >= 20 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
    const unsigned machine = le::Get16(head + 18);
    return machine == 3 || machine == 62;
  }
  // PE: the machine field of the file header.
  const size_t fileHeader = pe::FindFileHeader(head, size, pe::kMachineField + 2);
  if (fileHeader == 0) return false;
  const unsigned machine = le::Get16(head + fileHeader + pe::kMachineField);
  return machine == pe::kMachineI386 || machine == pe::kMachineAmd64;
}

}  // namespace sfx
