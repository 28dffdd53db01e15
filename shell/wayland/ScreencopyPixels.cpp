#include "wayland/ScreencopyPixels.h"

#include <wayland-client.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>

#include "Texts.h"
#include "wayland/Connection.h"

namespace {

// Little-endian 32-bit formats: where blue, green and red sit in a pixel's
// four bytes.
struct TLayout {
  int blue, green, red;
};
std::optional<TLayout> LayoutOf(uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
      return TLayout{0, 1, 2};
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
      return TLayout{2, 1, 0};
    default:
      return std::nullopt;
  }
}

// The output's own arithmetic of the transform, for a mode of the picture's
// size.
TWaylandOutput ModeOf(const TScreencopyPicture& p) {
  TWaylandOutput mode;
  mode.width = p.width, mode.height = p.height, mode.transform = p.transform;
  return mode;
}

}  // namespace

bool ReadableScreencopy(const TScreencopyPicture& p) {
  return LayoutOf(p.format) && p.width > 0 && p.height > 0 && p.stride >= int64_t(p.width) * 4 &&
         int64_t(p.stride) * p.height <= std::numeric_limits<int32_t>::max();
}

TRect ShownScreencopy(const TScreencopyPicture& picture) { return ModeOf(picture).Pixels(); }

bool ScreencopyIsBgrx32(const TScreencopyPicture& p) {
  return ReadableScreencopy(p) &&
         (p.format == WL_SHM_FORMAT_XRGB8888 || p.format == WL_SHM_FORMAT_ARGB8888) &&
         p.transform == WL_OUTPUT_TRANSFORM_NORMAL && !p.y_invert && p.stride == p.width * 4;
}

int32_t ScreencopyRowOf(const TScreencopyPicture& p, int32_t y) {
  if (p.transform & 1) return -1;  // 90 or 270 degrees, flipped or not
  const int32_t from = ModeOf(p).ModePixel(0, y).y;
  return p.y_invert ? p.height - 1 - from : from;
}

void ReadScreencopyRow(const TScreencopyPicture& p, const uint8_t* bytes, int32_t left, int32_t y,
                       int32_t n, uint8_t* out, TPixelLayout out_layout) {
  if (!ReadableScreencopy(p)) throw std::runtime_error(Texts::PixelFormatUnreadable);
  const TWaylandOutput mode = ModeOf(p);
  const TRect shown = mode.Pixels();
  if (n < 0 || y < shown.Top || y >= shown.Bottom || left < shown.Left || left > shown.Right - n)
    throw std::runtime_error(Texts::ScreenUnreadable);
  if (n == 0) return;
  // Along a shown row the mode's picture is read along one of its rows or
  // columns: one step, the same for every pixel.
  const TLayout layout = *LayoutOf(p.format);
  const TWaylandOutput::TModePixel first = mode.ModePixel(left, y),
                                   next = mode.ModePixel(left + 1, y);
  const ptrdiff_t stride = p.y_invert ? -ptrdiff_t(p.stride) : ptrdiff_t(p.stride);
  const ptrdiff_t step = ptrdiff_t(next.x - first.x) * 4 + ptrdiff_t(next.y - first.y) * stride;
  ptrdiff_t at =
      ptrdiff_t(p.y_invert ? p.height - 1 - first.y : first.y) * p.stride + ptrdiff_t(first.x) * 4;
  const bool four = out_layout == TPixelLayout::Bgrx32;
  for (int32_t x = 0; x < n; ++x, at += step, out += four ? 4 : 3) {
    const uint8_t* in = bytes + at;
    out[0] = in[layout.blue];
    out[1] = in[layout.green];
    out[2] = in[layout.red];
    if (four) out[3] = 0;
  }
}
