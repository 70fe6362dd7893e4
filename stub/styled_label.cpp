/*
 * Paints a static control's text from its own copy, font and alignment. Subclass attaches the
 * control and reads its alignment and text, replacing any text set earlier; after that WindowProc
 * handles painting and keeps the stored text in step with the window text.
 */
#include "stub/styled_label.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "stub/label_text_renderer.h"

namespace sfx {

// The brush is made from background_, which is declared before it in the class and so is already
// set.
CStyledLabel::CStyledLabel()
    : background_(GetSysColor(COLOR_BTNFACE)), textColour_(GetSysColor(COLOR_WINDOWTEXT)),
      backgroundBrush_(CreateSolidBrush(background_)) {
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(fontDescription_), &fontDescription_);
  font_.reset(CreateFontIndirectW(&fontDescription_));
}

// The window must not paint with the font or brush once they are gone.
CStyledLabel::~CStyledLabel() { Detach(); }

bool CStyledLabel::Subclass(HWND control) {
  if (!Attach(control)) return false;
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  SetWindowLongPtrW(control, GWL_STYLE, style | SS_NOTIFY);
  // Bits the control's style does not override keep their default: the initial 0x9 (left, top)
  // becomes 0x12 with SS_CENTER and SS_CENTERIMAGE.
  DWORD horizontal = alignment_ & (kAlignLeft | kAlignCentre | kAlignRight);
  DWORD vertical = alignment_ & (kAlignTop | kAlignMiddle | kAlignBottom);
  if (style & SS_CENTER) horizontal = kAlignCentre;
  if (style & SS_RIGHT) horizontal = kAlignRight;
  if (style & SS_CENTERIMAGE) vertical = kAlignMiddle;
  alignment_ = horizontal | vertical;

  // The control is already attached, so without the guard WM_GETTEXT would be answered from text_
  // and not from the control's own text.
  windowTextGuard_ = true;
  const int length = GetWindowTextLengthW(control);
  std::vector<wchar_t> buffer(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  const int got = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
  text_.assign(buffer.data(), static_cast<size_t>(std::max(got, 0)));
  windowTextGuard_ = false;
  return true;
}

void CStyledLabel::SetFontBold(BOOL bold) {
  fontDescription_.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font_.reset(CreateFontIndirectW(&fontDescription_));
  if (hwnd()) RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CStyledLabel::SetText(const std::wstring& text) {
  text_ = text;
  if (!hwnd()) return;
  // Without the guard, WM_SETTEXT would assign text_ from its own buffer.
  windowTextGuard_ = true;
  SetWindowTextW(hwnd(), text_.c_str());
  windowTextGuard_ = false;
  RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

LRESULT CStyledLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETTEXT:
      // A change from outside is stored and still passed on, so both texts agree; a null pointer
      // stores an empty text.
      if (!windowTextGuard_) text_ = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      break;
    case WM_GETTEXT:
      if (!windowTextGuard_) return AnswerGetText(wParam, lParam);
      break;
    default:
      break;
  }
  return DefaultProc(message, wParam, lParam);
}

LRESULT CStyledLabel::AnswerGetText(WPARAM bufferUnits, LPARAM buffer) const {
  auto* out = reinterpret_cast<wchar_t*>(buffer);
  if (!out || bufferUnits == 0) return 0;
  // One unit is kept for the terminator: for "Folder" and a buffer of 4, three characters are
  // copied and 3 is returned.
  const size_t copied = std::min(text_.size(), static_cast<size_t>(bufferUnits) - 1);
  wmemcpy(out, text_.data(), copied);
  out[copied] = L'\0';
  return static_cast<LRESULT>(copied);
}

void CStyledLabel::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd(), &paint);
  if (!dc) return;
  const std::wstring text = text_;
  RECT client{};
  GetClientRect(hwnd(), &client);
  LabelAlign horizontal = LabelAlign::kStart;
  if (alignment_ & kAlignCentre) horizontal = LabelAlign::kCentre;
  if (alignment_ & kAlignRight) horizontal = LabelAlign::kEnd;
  LabelAlign vertical = LabelAlign::kStart;
  if (alignment_ & kAlignMiddle) vertical = LabelAlign::kCentre;
  if (alignment_ & kAlignBottom) vertical = LabelAlign::kEnd;

  HGDIOBJ previousFont = SelectObject(dc, font_.get());
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  FillRect(dc, &client, static_cast<HBRUSH>(backgroundBrush_.get()));
  {
    // The inner block destroys the renderer while the label's font is still selected and before
    // EndPaint gives up the device context.
    CLabelTextRenderer renderer(dc, horizontal, vertical, text, background_, textColour_);
    if (renderer.Render()) renderer.Place(dc, client.right - client.left, client.bottom - client.top);
  }
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
  EndPaint(hwnd(), &paint);
}

}  // namespace sfx
