// Letter case of UTF-16 code units, the way NTFS orders and matches names:
// each code unit is upcased on its own (surrogates stay as they are) and the
// upcased units are compared as numbers. The same table on every platform,
// so an order made on Linux is the order made on Windows.
#pragma once
#include <string>

namespace sfx {

// The unit's simple uppercase; units without one are returned unchanged.
char16_t UpcaseUnit(char16_t unit);

// <0, 0 or >0 as `a` sorts before, with or after `b` when both are upcased
// unit by unit; a prefix sorts first.
int CompareUpcased(const std::u16string& a, const std::u16string& b);

}  // namespace sfx
