#include "tests/desktop/gif_builder.h"

namespace sfx::test {

namespace {

void PutWord(std::string* out, int value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

// LZW data with a minimum code size of 2: every pixel is sent as a clear code
// followed by the literal, so the code width stays at 3 bits and no string
// table is ever built. Large, but trivially correct.
std::string LzwPixels(int count, unsigned char index) {
  const unsigned kClear = 4;
  const unsigned kEnd = 5;
  std::string bytes;
  unsigned buffer = 0;
  int bits = 0;
  auto put = [&](unsigned code) {
    buffer |= code << bits;
    bits += 3;
    while (bits >= 8) {
      bytes.push_back(static_cast<char>(buffer & 0xFF));
      buffer >>= 8;
      bits -= 8;
    }
  };
  for (int i = 0; i < count; ++i) {
    put(kClear);
    put(index);
  }
  put(kEnd);
  if (bits > 0) bytes.push_back(static_cast<char>(buffer & 0xFF));

  std::string blocks;
  for (size_t at = 0; at < bytes.size(); at += 255) {
    std::string chunk = bytes.substr(at, 255);
    blocks.push_back(static_cast<char>(chunk.size()));
    blocks += chunk;
  }
  blocks.push_back('\0');
  return blocks;
}

}  // namespace

std::string MakeGif(int width, int height, const std::vector<GifFrame>& frames) {
  std::string gif = "GIF89a";
  PutWord(&gif, width);
  PutWord(&gif, height);
  gif.push_back(static_cast<char>(0xF1));  // global table of 4 colours
  gif.push_back('\0');                     // background index
  gif.push_back('\0');                     // aspect
  const unsigned char palette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  gif.append(reinterpret_cast<const char*>(palette), sizeof(palette));
  if (frames.size() > 1) {
    gif += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";  // loop for ever
    PutWord(&gif, 0);
    gif.push_back('\0');
  }
  for (const GifFrame& frame : frames) {
    if (frame.delay >= 0 || frame.transparent) {
      gif += "\x21\xF9\x04";
      // Disposal 2 (restore to background) so that no frame shows through
      // the next one; bit 0 marks the transparent index.
      gif.push_back(static_cast<char>((2 << 2) | (frame.transparent ? 1 : 0)));
      PutWord(&gif, frame.delay >= 0 ? frame.delay : 0);
      gif.push_back(static_cast<char>(frame.colour));
      gif.push_back('\0');
    }
    gif.push_back(',');
    PutWord(&gif, 0);
    PutWord(&gif, 0);
    PutWord(&gif, width);
    PutWord(&gif, height);
    gif.push_back('\0');  // no local table, not interlaced
    gif.push_back('\x02');  // minimum code size
    gif += LzwPixels(width * height, frame.colour);
  }
  gif.push_back(';');
  return gif;
}

}  // namespace sfx::test
