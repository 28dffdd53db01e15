// The system out of memory for the 32-bit section the window paints through,
// and only for that: the program built with this in place of its own
// sections copies the desktop, shows its window, and meets the failure at
// every paint.
#include "win32/Section.h"

HBITMAP CreateSection(HDC dc, const BITMAPINFO& info, void** pixels) {
  if (info.bmiHeader.biBitCount == 32) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
}
