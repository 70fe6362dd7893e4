// Renders the lines of a text into an off-screen block, for one paint of a
// CStyledLabel, and places the block in the label's client area.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace sfx {

enum class LabelAlign { kStart = 0, kCentre = 1, kEnd = 2 };

// The lines of `text` split at line feeds as wcstok splits: empty lines
// vanish, so "a\n\nb" gives two lines.
std::vector<std::wstring> SplitLabelLines(const std::wstring& text);

// Where a block of `blockSize` goes in a client area of `clientSize` along
// one axis: 0, half the room (truncated toward zero) or all of it.
int LabelBlockOffset(LabelAlign align, int clientSize, int blockSize);

class CLabelTextRenderer {
 public:
  // `target` is the paint DC with the label's font selected; it must outlive
  // the renderer.
  CLabelTextRenderer(HDC target, LabelAlign horizontal, LabelAlign vertical, std::wstring text,
                     COLORREF background, COLORREF textColour);
  ~CLabelTextRenderer() { Release(); }
  CLabelTextRenderer(const CLabelTextRenderer&) = delete;
  CLabelTextRenderer& operator=(const CLabelTextRenderer&) = delete;

  // Draws every line, each as high as the highest and aligned within the
  // widest, on the background colour. False when there is no line or a
  // bitmap or DC cannot be made; nothing is kept then.
  bool Render();
  // BitBlts the rendered block into `dc` at the place the alignment gives
  // in a client area of clientWidth x clientHeight, cut to that size.
  // Does nothing before a successful Render.
  void Place(HDC dc, int clientWidth, int clientHeight) const;

  const RECT& resultRect() const { return resultRect_; }
  HDC resultDc() const { return resultDc_.get(); }

 private:
  void Release();

  HDC target_;
  // The bitmap goes after the DC that holds it.
  UniqueGdiObject resultBitmap_;
  UniqueMemoryDc resultDc_;
  HGDIOBJ resultPrevious_ = nullptr;
  RECT resultRect_{};
  LabelAlign horizontal_;
  LabelAlign vertical_;
  std::wstring text_;
  COLORREF background_;
  COLORREF textColour_;
};

}  // namespace sfx
