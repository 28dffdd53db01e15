// The device-independent bitmaps the backend draws through: the paint strip
// and the desktop copy's strip. Made apart from the rest, so that a test can
// build the program on a system that cannot make them.
#pragma once

#include <cstdint>

// After our own headers: windows.h defines RGB as a macro.
#include <windows.h>

// What a section of width x height pixels of bits_per_pixel (24 or 32) is:
// rows from the top, padded to whole 32-bit words.
inline BITMAPINFO SectionInfo(int32_t width, int32_t height, WORD bits_per_pixel) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits_per_pixel;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The section info describes, for dc; its pixels in *pixels. Null on
// failure, with the system's error code in GetLastError().
HBITMAP CreateSection(HDC dc, const BITMAPINFO& info, void** pixels);
