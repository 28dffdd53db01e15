#include "win32/Desktop.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Texts.h"
#include "win32/Section.h"
#include "win32/Win32Error.h"

namespace {

// A 24-bit section selected into a memory context, given back on every path.
class TStrip {
 public:
  TStrip(HDC screen, int32_t width, int32_t height) {
    dc_ = CreateCompatibleDC(screen);
    if (!dc_) RaiseLastError();
    void* bits = nullptr;
    bitmap_ = CreateSection(dc_, SectionInfo(width, height, 24), &bits);
    if (!bitmap_) {
      const DWORD error = GetLastError();  // before the cleanup can change it
      DeleteDC(dc_);
      RaiseError(error);
    }
    old_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<const uint8_t*>(bits);
  }
  ~TStrip() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  TStrip(const TStrip&) = delete;
  TStrip& operator=(const TStrip&) = delete;

  HDC Dc() const { return dc_; }
  const uint8_t* Bits() const { return bits_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  const uint8_t* bits_ = nullptr;
};

class TWin32Desktop : public TDesktopSource {
 public:
  TWin32Desktop() : desktop_(GetDesktopWindow()), dc_(GetWindowDC(desktop_)) {}
  ~TWin32Desktop() override {
    if (dc_) ReleaseDC(desktop_, dc_);
  }
  TWin32Desktop(const TWin32Desktop&) = delete;
  TWin32Desktop& operator=(const TWin32Desktop&) = delete;

  bool HasContext() const { return dc_ != nullptr; }
  void CopyRect(Image24& image, const TRect& dest, const TRect& source) override;

 private:
  HWND desktop_;
  HDC dc_;
};

}  // namespace

std::unique_ptr<TDesktopSource> OpenWin32Desktop() {
  auto desktop = std::make_unique<TWin32Desktop>();
  if (!desktop->HasContext()) return nullptr;
  return desktop;
}

void TWin32Desktop::CopyRect(Image24& image, const TRect& dest, const TRect& source) {
  // Only one-to-one copies: the desktop is never scaled.
  if (dest.Width() != source.Width() || dest.Height() != source.Height())
    throw std::runtime_error(Texts::ScreenOtherSize);
  if (source.IsEmpty()) return;
  const int32_t width = source.Width();
  // Rows of a section are padded to whole 32-bit words.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  constexpr size_t StripBytes = 4 << 20;
  const int32_t rows = int32_t(std::clamp<size_t>(StripBytes / stride, 1, size_t(source.Height())));
  TStrip strip(dc_, width, rows);
  for (int32_t top = 0; top < source.Height(); top += rows) {
    const int32_t height = std::min(rows, source.Height() - top);
    // A plain source copy, no stretching: the rectangles are the same size.
    if (!StretchBlt(strip.Dc(), 0, 0, width, height, dc_, source.Left, source.Top + top, width,
                    height, SRCCOPY))
      throw std::runtime_error(Texts::ScreenUnreadable);
    GdiFlush();
    for (int32_t row = 0; row < height; ++row)
      std::memcpy(image.ReplacePixels(dest.Top + top + row, dest.Left, dest.Right),
                  strip.Bits() + size_t(row) * stride, size_t(width) * 3);
  }
}
