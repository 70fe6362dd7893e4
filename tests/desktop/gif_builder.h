// Small GIF89a images made in the tests, so that frame counts, delays and
// colours are known exactly.
#pragma once
#include <string>
#include <vector>

namespace sfx::test {

// Palette indexes of the images made here.
enum GifColour : unsigned char { kBlack = 0, kRed = 1, kGreen = 2, kBlue = 3 };

struct GifFrame {
  GifColour colour = kRed;  // every pixel of the frame
  int delay = -1;           // hundredths of a second; -1: no graphic control extension
  bool transparent = false; // the colour is the frame's transparent index
};

// A width x height GIF89a with one solid-coloured image per frame.
std::string MakeGif(int width, int height, const std::vector<GifFrame>& frames);

}  // namespace sfx::test
