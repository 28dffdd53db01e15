#include "win32/Keys.h"

void TWin32Keys::Translate(const MSG& message) {
  if (!(message.message == WM_KEYDOWN && message.wParam == VK_TAB)) TranslateMessage(&message);
}

TKeyFacts TWin32Keys::Press(wchar_t unit) {
  TKeyFacts facts;
  if (unit >= 0xD800 && unit < 0xDC00) {
    high_surrogate_ = unit;
    return facts;
  }
  char32_t key = unit;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (!high_surrogate_) return facts;
    key = 0x10000 + ((char32_t(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  high_surrogate_ = 0;
  // The system has already taken Tab (never translated) and keys with Alt
  // (WM_SYSCHAR): what arrives here is typed.
  facts.Text.push_back(key);
  return facts;
}
