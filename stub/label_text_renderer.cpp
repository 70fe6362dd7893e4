/*
 * Turns a text into a picture held in a memory DC and copies that picture into a client area.
 * Render splits the text into lines, measures them with the target DC's font, draws them on a work
 * bitmap and copies the block to a result bitmap, which stays selected in its DC. Place then needs
 * only that DC and the block's rectangle, so Render must have succeeded first. Release undoes the
 * selection before the handles go, and Render calls it first to drop an earlier result.
 */
#include "stub/label_text_renderer.h"

#include <algorithm>

namespace sfx {

namespace {

// Selects an object into a DC for a scope and puts the previous one back, so
// that no object is deleted while a DC still holds it.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, previous_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

UINT DrawTextAlignment(LabelAlign align) {
  switch (align) {
    case LabelAlign::kCentre: return DT_CENTER;
    case LabelAlign::kEnd: return DT_RIGHT;
    default: return DT_LEFT;
  }
}

}  // namespace

std::vector<std::wstring> SplitLabelLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    // One past the end stops the loop; for "a\n" the last pass starts at 2, the size, finds an
    // empty piece and adds nothing.
    start = end + 1;
  }
  return lines;
}

int LabelBlockOffset(LabelAlign align, int clientSize, int blockSize) {
  switch (align) {
    case LabelAlign::kCentre: return (clientSize - blockSize) / 2;
    case LabelAlign::kEnd: return clientSize - blockSize;
    default: return 0;
  }
}

CLabelTextRenderer::CLabelTextRenderer(HDC target, LabelAlign horizontal, LabelAlign vertical,
                                       std::wstring text, COLORREF background,
                                       COLORREF textColour)
    : target_(target), horizontal_(horizontal), vertical_(vertical), text_(std::move(text)),
      background_(background), textColour_(textColour) {}

void CLabelTextRenderer::Release() {
  // A bitmap still selected into a DC cannot be deleted, so the earlier one goes back first.
  if (resultDc_) SelectObject(resultDc_.get(), resultPrevious_);
  resultDc_.reset();
  resultBitmap_.reset();
  resultPrevious_ = nullptr;
  resultRect_ = RECT{};
}

bool CLabelTextRenderer::Render() {
  Release();
  const std::vector<std::wstring> lines = SplitLabelLines(text_);
  if (lines.empty()) return false;

  int width = 0;
  int height = 0;
  for (const std::wstring& line : lines) {
    SIZE size{};
    GetTextExtentPoint32W(target_, line.c_str(), static_cast<int>(line.size()), &size);
    width = std::max(width, static_cast<int>(size.cx));
    height = std::max(height, static_cast<int>(size.cy));
  }
  const int count = static_cast<int>(lines.size());
  const int side = std::max(width, height * count);
  if (side <= 0) return false;

  // Made compatible with the target, since a new memory DC holds a monochrome bitmap and would
  // yield another.
  UniqueGdiObject workBitmap(CreateCompatibleBitmap(target_, side, side));
  UniqueGdiObject resultBitmap(CreateCompatibleBitmap(target_, side, side));
  UniqueMemoryDc workDc(CreateCompatibleDC(target_));
  UniqueMemoryDc resultDc(CreateCompatibleDC(target_));
  UniqueGdiObject brush(CreateSolidBrush(background_));
  if (!workBitmap || !resultBitmap || !workDc || !resultDc || !brush) return false;

  const RECT block{0, 0, width, height * count};
  {
    Selection workBitmapIn(workDc.get(), workBitmap.get());
    // The font that measured the lines must also draw them, or the rows would not fit; it is
    // borrowed, not owned.
    Selection fontIn(workDc.get(), GetCurrentObject(target_, OBJ_FONT));
    Selection brushIn(workDc.get(), brush.get());
    // Not a Selection, because this bitmap must stay selected after the block ends.
    HGDIOBJ resultPrevious = SelectObject(resultDc.get(), resultBitmap.get());
    SetBkMode(workDc.get(), TRANSPARENT);
    FillRect(workDc.get(), &block, static_cast<HBRUSH>(brush.get()));
    FillRect(resultDc.get(), &block, static_cast<HBRUSH>(brush.get()));

    SetTextColor(workDc.get(), textColour_);
    // DT_VCENTER works only together with DT_SINGLELINE.
    const UINT format = DrawTextAlignment(horizontal_) | DT_SINGLELINE | DT_VCENTER;
    for (int i = 0; i < count; ++i) {
      RECT lineRect{0, i * height, width, (i + 1) * height};
      DrawTextW(workDc.get(), lines[static_cast<size_t>(i)].c_str(),
                static_cast<int>(lines[static_cast<size_t>(i)].size()), &lineRect, format);
    }
    BitBlt(resultDc.get(), 0, 0, block.right, block.bottom, workDc.get(), 0, 0, SRCCOPY);
    resultPrevious_ = resultPrevious;
  }

  resultBitmap_ = std::move(resultBitmap);
  resultDc_ = std::move(resultDc);
  resultRect_ = block;
  return true;
}

void CLabelTextRenderer::Place(HDC dc, int clientWidth, int clientHeight) const {
  if (!resultDc_) return;
  // Cutting before the offset keeps it from going negative: a block of 120 in a client width of 80
  // becomes 80 at x 0, losing its right end.
  const int width = std::min(static_cast<int>(resultRect_.right), clientWidth);
  const int height = std::min(static_cast<int>(resultRect_.bottom), clientHeight);
  const int x = LabelBlockOffset(horizontal_, clientWidth, width);
  const int y = LabelBlockOffset(vertical_, clientHeight, height);
  BitBlt(dc, x, y, width, height, resultDc_.get(), 0, 0, SRCCOPY);
}

}  // namespace sfx
