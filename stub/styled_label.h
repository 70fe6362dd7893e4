// A static text that paints its own text in its own font: by default the
// default GUI font, in the window-text colour on the button-face colour,
// aligned to the left and top, one line per line of the text. Bound to a
// dialog's static control with Subclass.
//
// The label keeps its text itself: the stored text, not the window text, is
// what it paints and what WM_GETTEXT answers.
#pragma once
#include <windows.h>

#include <string>

#include "common/unique_handle.h"
#include "framework/control.h"

namespace sfx {

class CStyledLabel : public Control {
 public:
  // Alignment flags: horizontal, then vertical.
  static constexpr DWORD kAlignLeft = 0x1;
  static constexpr DWORD kAlignCentre = 0x2;
  static constexpr DWORD kAlignRight = 0x4;
  static constexpr DWORD kAlignTop = 0x8;
  static constexpr DWORD kAlignMiddle = 0x10;
  static constexpr DWORD kAlignBottom = 0x20;

  CStyledLabel();
  ~CStyledLabel() override;

  // Binds the label to `control` (a static control): adds SS_NOTIFY, takes
  // the alignment from SS_CENTER, SS_RIGHT (right wins when both are set) and
  // SS_CENTERIMAGE, and the window text as the stored text.
  bool Subclass(HWND control);

  // Weight 700 or 400; the font is rebuilt and the label repainted at once.
  void SetFontBold(BOOL bold);
  HFONT GetLabelFont() const { return static_cast<HFONT>(font_.get()); }
  // Stores `text`, makes it the window text and repaints at once.
  void SetText(const std::wstring& text);

  DWORD alignment() const { return alignment_; }
  const std::wstring& text() const { return text_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();
  LRESULT AnswerGetText(WPARAM bufferUnits, LPARAM buffer) const;

  COLORREF background_;
  COLORREF textColour_;
  UniqueGdiObject backgroundBrush_;
  LOGFONTW fontDescription_{};
  UniqueGdiObject font_;
  DWORD alignment_ = kAlignLeft | kAlignTop;
  std::wstring text_;
  // Set while the label sets or reads its own window text, so that those
  // calls reach the static control unchanged.
  bool windowTextGuard_ = false;
};

}  // namespace sfx
