// CStyledLabel bound to real static controls, and its text renderer drawing
// into memory DCs.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/unique_handle.h"
#include "stub/label_text_renderer.h"
#include "stub/styled_label.h"

namespace sfx {
namespace {

// A hidden top-level window holding the labels of one test.
class LabelHost {
 public:
  LabelHost()
      : window_(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 100, nullptr, nullptr,
                                nullptr, nullptr)) {}
  // Destroying the host also destroys the labels still on it, so tests need not do that
  // themselves.
  ~LabelHost() { DestroyWindow(window_); }
  HWND AddStatic(DWORD style, const wchar_t* text, int width = 300, int height = 40) {
    return CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | style, 0, 0, width, height,
                           window_, nullptr, nullptr, nullptr);
  }
  HWND window() const { return window_; }

 private:
  HWND window_;
};

// The buffer is filled with "#" so that text missing its terminator shows up in the comparison.
// For 0 units nothing may be written and the buffer holds no terminated string, so it is not read
// at all. `units` must not exceed 64.
std::wstring GetText(HWND window, WPARAM units, LRESULT* result) {
  wchar_t buffer[64];
  wmemset(buffer, L'#', 64);
  *result = SendMessageW(window, WM_GETTEXT, units, reinterpret_cast<LPARAM>(buffer));
  return units ? std::wstring(buffer) : std::wstring();
}

TEST(StyledLabelTest, SubclassingTakesAlignmentAndText) {
  using L = CStyledLabel;
  const struct {
    DWORD style;
    DWORD alignment;
  } kCases[] = {
      {SS_LEFT, L::kAlignLeft | L::kAlignTop},
      {SS_CENTER, L::kAlignCentre | L::kAlignTop},
      {SS_RIGHT, L::kAlignRight | L::kAlignTop},
      {SS_CENTER | SS_RIGHT, L::kAlignRight | L::kAlignTop},  // right wins
      {SS_CENTERIMAGE, L::kAlignLeft | L::kAlignMiddle},
      {SS_RIGHT | SS_CENTERIMAGE, L::kAlignRight | L::kAlignMiddle},
  };
  LabelHost host;
  for (const auto& c : kCases) {
    HWND control = host.AddStatic(c.style, L"From the template");
    CStyledLabel label;
    ASSERT_TRUE(label.Subclass(control));
    EXPECT_EQ(label.alignment(), c.alignment) << std::hex << c.style;
    // AddStatic was not given SS_NOTIFY, so the style must come from Subclass.
    EXPECT_TRUE(GetWindowLongPtrW(control, GWL_STYLE) & SS_NOTIFY);
    EXPECT_EQ(label.text(), L"From the template");
    // The window goes first, while the label bound to it still exists; the label is destroyed at
    // the end of the loop body.
    DestroyWindow(control);
  }
}

TEST(StyledLabelTest, StoredTextAnswersGetText) {
  LabelHost host;
  HWND control = host.AddStatic(SS_LEFT, L"");
  CStyledLabel label;
  ASSERT_TRUE(label.Subclass(control));
  label.SetText(L"Welcome to\nAcme");

  LRESULT result = 0;
  EXPECT_EQ(GetText(control, 64, &result), L"Welcome to\nAcme");
  // 10 characters, the line feed and 4 more make 15; the terminator is not counted in the result.
  EXPECT_EQ(result, 15);
  // The size passed in does count the terminator: 4 units hold "Wel" and the null, and 1 unit
  // holds the null alone.
  EXPECT_EQ(GetText(control, 4, &result), L"Wel");
  EXPECT_EQ(result, 3);
  EXPECT_EQ(GetText(control, 1, &result), L"");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GetText(control, 0, &result), L"");
  EXPECT_EQ(result, 0);

  // Text set from outside becomes the stored text too.
  SetWindowTextW(control, L"Other");
  EXPECT_EQ(label.text(), L"Other");
  EXPECT_EQ(GetText(control, 64, &result), L"Other");
}

TEST(StyledLabelTest, BoldFontFromTheDefaultGuiFont) {
  CStyledLabel label;
  LOGFONTW guiFont{}, font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(guiFont), &guiFont);
  GetObjectW(label.GetLabelFont(), sizeof(font), &font);
  EXPECT_EQ(std::wstring(font.lfFaceName), guiFont.lfFaceName);
  EXPECT_EQ(font.lfHeight, guiFont.lfHeight);
  label.SetFontBold(TRUE);
  // The font is asked for again after each change, as a handle from before it need not stand for
  // the new weight.
  GetObjectW(label.GetLabelFont(), sizeof(font), &font);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  label.SetFontBold(FALSE);
  GetObjectW(label.GetLabelFont(), sizeof(font), &font);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
}

// A memory DC of `width` x `height` filled with `fill`, the GUI font selected.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_.reset(CreateCompatibleDC(screen));
    // Made from the screen DC on purpose: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours the tests count.
    bitmap_.reset(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    previousBitmap_ = SelectObject(dc_.get(), bitmap_.get());
    previousFont_ = SelectObject(dc_.get(), GetStockObject(DEFAULT_GUI_FONT));
    UniqueGdiObject brush(CreateSolidBrush(fill));
    RECT all{0, 0, width, height};
    FillRect(dc_.get(), &all, static_cast<HBRUSH>(brush.get()));
  }
  ~Canvas() {
    // GDI does not delete objects that are selected into a DC, so the previous ones go back before
    // the members are released.
    SelectObject(dc_.get(), previousFont_);
    SelectObject(dc_.get(), previousBitmap_);
  }
  HDC dc() const { return dc_.get(); }
  // The right and bottom edges are exclusive, so an area's full count is (right - left) * (bottom
  // - top).
  int CountPixels(COLORREF colour, int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) count += GetPixel(dc_.get(), x, y) == colour;
    return count;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  UniqueGdiObject bitmap_;  // released after the DC
  UniqueMemoryDc dc_;
  HGDIOBJ previousBitmap_ = nullptr;
  HGDIOBJ previousFont_ = nullptr;
};

// The three colours differ, so a pixel that still has the marker colour was not painted over.
constexpr COLORREF kMarker = RGB(0, 255, 0);
constexpr COLORREF kBackground = RGB(200, 200, 200);
constexpr COLORREF kText = RGB(0, 0, 128);

TEST(StyledLabelTest, RendererSkipsEmptyLines) {
  Canvas canvas(10, 10, kMarker);
  CLabelTextRenderer one(canvas.dc(), LabelAlign::kStart, LabelAlign::kStart, L"Wide line", kBackground, kText);
  CLabelTextRenderer two(canvas.dc(), LabelAlign::kStart, LabelAlign::kStart, L"Wide line\n\n\nab",
                         kBackground, kText);
  ASSERT_TRUE(one.Render());
  ASSERT_TRUE(two.Render());
  // Of the four lines two are empty and take no height, which leaves twice the height of one line.
  // The width stays that of the longest line.
  EXPECT_EQ(two.resultRect().bottom, 2 * one.resultRect().bottom);
  EXPECT_EQ(two.resultRect().right, one.resultRect().right);

  CLabelTextRenderer empty(canvas.dc(), LabelAlign::kStart, LabelAlign::kStart, L"\n\n", kBackground, kText);
  // With nothing but empty lines there is nothing to draw, and Render reports that with false.
  EXPECT_FALSE(empty.Render());
}

TEST(StyledLabelTest, RendererPlacesTheBlock) {
  // Right and bottom aligned: the block sits in the bottom right corner and
  // the rest of the canvas is untouched.
  {
    Canvas canvas(200, 60, kMarker);
    CLabelTextRenderer renderer(canvas.dc(), LabelAlign::kEnd, LabelAlign::kEnd, L"xx", kBackground, kText);
    ASSERT_TRUE(renderer.Render());
    const RECT block = renderer.resultRect();
    renderer.Place(canvas.dc(), canvas.width(), canvas.height());
    // The result rectangle starts at 0, 0, so its right and bottom are the block's size. A block
    // of 12 by 13 on this canvas would start at 188, 47.
    const int left = canvas.width() - block.right;
    const int top = canvas.height() - block.bottom;
    // Checks the strip left of the block over the canvas's full height.
    EXPECT_EQ(canvas.CountPixels(kMarker, 0, 0, left, canvas.height()), left * canvas.height());
    EXPECT_EQ(canvas.CountPixels(kMarker, left, top, canvas.width(), canvas.height()), 0);
    EXPECT_GT(canvas.CountPixels(kText, left, top, canvas.width(), canvas.height()), 0);
  }
  // A block larger than the client area is cut at its right and bottom: the
  // start of the text shows at the top left and covers everything.
  {
    Canvas canvas(20, 6, kMarker);
    CLabelTextRenderer renderer(canvas.dc(), LabelAlign::kStart, LabelAlign::kStart,
                                L"Welcome to the package\nsecond line", kBackground, kText);
    ASSERT_TRUE(renderer.Render());
    renderer.Place(canvas.dc(), canvas.width(), canvas.height());
    EXPECT_EQ(canvas.CountPixels(kMarker, 0, 0, canvas.width(), canvas.height()), 0);
  }
}

TEST(StyledLabelTest, PaintsTextOnButtonFace) {
  LabelHost host;
  HWND control = host.AddStatic(SS_LEFT, L"", 300, 40);
  CStyledLabel label;
  ASSERT_TRUE(label.Subclass(control));
  label.SetFontBold(TRUE);
  label.SetText(L"WWW");

  // The label draws only on WM_PAINT: show it, repaint at once, read back.
  ShowWindow(host.window(), SW_SHOWNOACTIVATE);
  // RDW_UPDATENOW has the control painted before the call returns, so the pixels can be read right
  // after it.
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  HDC dc = GetDC(control);
  ASSERT_NE(dc, nullptr);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  int textPixels = 0, facePixels = 0, farTextPixels = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 300; ++x) {
      COLORREF pixel = GetPixel(dc, x, y);
      if (pixel == face) ++facePixels;
      // Three bold letters are expected to fit into the first 60 columns. Text further right would
      // mean that the label was not aligned left.
      if (pixel == text) (x < 60 ? textPixels : farTextPixels) += 1;
    }
  ReleaseDC(control, dc);
  ShowWindow(host.window(), SW_HIDE);
  EXPECT_GT(textPixels, 0) << "the text starts at the left edge";
  EXPECT_EQ(farTextPixels, 0);
  // More than half of the 300 * 40 = 12000 pixels must show the button face, that is, over 6000.
  EXPECT_GT(facePixels, 300 * 40 / 2);
}

}  // namespace
}  // namespace sfx
