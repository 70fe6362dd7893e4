// Dialog templates built in memory, so that the dialog tests need no
// resource script.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace sfx::test {

class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& caption, DWORD style, short width, short height);
  // Predefined control classes: 0x0080 button, 0x0081 edit, 0x0082 static.
  void AddControl(WORD classAtom, WORD id, const std::wstring& text, DWORD style, short x,
                  short y, short width, short height);
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Align();
  void AddWords(const void* data, size_t bytes);
  void AddString(const std::wstring& text);
  std::vector<WORD> words_;
};

}  // namespace sfx::test
