#include "ComposeFrame.h"

#include <algorithm>

namespace {

// dst = max(0, src - k) byte by byte; compiles to packed saturating
// subtractions.
void SubtractSaturated(uint8_t* __restrict dst, const uint8_t* __restrict src,
                       const uint8_t* __restrict k, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i] > k[i] ? uint8_t(src[i] - k[i]) : uint8_t(0);
}

}  // namespace

void ComposeFrame(const Image24& Snapshot, Image24& Frame, const TRect& ScreenRect,
                  const TDistanceTable& DistanceTable, int32_t X, int32_t Y) {
  const int32_t width = std::min(Snapshot.Width(), Frame.Width());
  const int32_t height = std::min(Snapshot.Height(), Frame.Height());
  // In 64 bits, so X + SpotRadius cannot overflow for any 32-bit X.
  const int64_t x0 = std::max<int64_t>(0, int64_t(X) - SpotRadius);
  const int64_t x1 = std::min<int64_t>(width - 1, int64_t(X) + SpotRadius);
  const int64_t y0 = std::max<int64_t>(0, int64_t(Y) - SpotRadius);
  const int64_t y1 = std::min<int64_t>(height - 1, int64_t(Y) + SpotRadius);

  Frame.FillRect(ScreenRect);
  if (y1 < y0 || x1 < x0) return;

  for (int64_t y = y0; y <= y1; ++y) {
    const int32_t dy = int32_t(y > Y ? y - Y : Y - y);
    const int32_t reach = DistanceTable.LitReach(dy);
    const int64_t left = std::max(x0, int64_t(X) - reach);
    const int64_t right = std::min(x1, int64_t(X) + reach);
    if (right < left) continue;
    const int32_t n = int32_t(right - left + 1);
    const uint8_t* src = Snapshot.ScanLine(int32_t(y)) + left * Image24::BytesPerPixel;
    uint8_t* dst = Frame.ReplacePixels(int32_t(y), int32_t(left), int32_t(right + 1));
    const uint8_t* k = DistanceTable.DarkeningRow(dy) +
                       (left - (int64_t(X) - SpotRadius)) * Image24::BytesPerPixel;
    SubtractSaturated(dst, src, k, n * Image24::BytesPerPixel);
  }
}
