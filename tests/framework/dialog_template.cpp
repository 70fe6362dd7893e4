/*
 * Lays out a Win32 dialog template in a vector of WORDs: the constructor writes the header,
 * caption and font, then each AddControl appends an item and raises the header's count. Appending
 * can move the vector, so a pointer from get() must be fetched after the last AddControl.
 */
#include "tests/framework/dialog_template.h"

#include <cstring>

namespace sfx::test {

DialogTemplate::DialogTemplate(const std::wstring& caption, DWORD style, short width,
                               short height) {
  DLGTEMPLATE header{};
  // This style bit tells the system to expect the point size and font name after the caption.
  header.style = style | DS_SETFONT;
  header.cx = width;
  header.cy = height;
  AddWords(&header, sizeof(header));
  words_.push_back(0);  // no menu
  words_.push_back(0);  // the standard dialog class
  AddString(caption);
  words_.push_back(8);  // point size
  AddString(L"MS Shell Dlg");
}

void DialogTemplate::AddControl(WORD classAtom, WORD id, const std::wstring& text, DWORD style,
                                short x, short y, short width, short height) {
  Align();
  DLGITEMTEMPLATE item{};
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.x = x;
  item.y = y;
  item.cx = width;
  item.cy = height;
  item.id = id;
  AddWords(&item, sizeof(item));
  words_.push_back(0xFFFF);
  words_.push_back(classAtom);
  AddString(text);
  words_.push_back(0);  // no creation data
  // The header is looked up anew, since the appends above may have moved it.
  reinterpret_cast<DLGTEMPLATE*>(words_.data())->cdit++;
}

void DialogTemplate::Align() {
  if (words_.size() % 2) words_.push_back(0);  // items start on a DWORD boundary
}

void DialogTemplate::AddWords(const void* data, size_t bytes) {
  size_t at = words_.size();
  // Both structures passed in take 18 bytes, so 9 WORDs; an odd size would not fit.
  words_.resize(at + bytes / sizeof(WORD));
  memcpy(&words_[at], data, bytes);
}

void DialogTemplate::AddString(const std::wstring& text) {
  words_.insert(words_.end(), text.begin(), text.end());
  words_.push_back(0);
}

}  // namespace sfx::test
