// libFuzzer target: an output as a compositor may describe it (any mode size,
// any transform value, any logical size and preferred scale). Every pixel
// the desktop shows comes from one pixel of the mode's own picture, inside
// it, and no two from the same one; the ratio of physical pixels to logical
// units is in lowest terms and never zero.
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "wayland/Connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  TWaylandOutput output;
  output.width = 1 + data[0] % 48, output.height = 1 + data[1] % 48;
  output.transform = int32_t(uint32_t(data[2]) | uint32_t(data[3]) << 24);  // also negative
  output.scale = 1 + data[4] % 8;
  output.logical_width = int32_t(uint32_t(data[5]) | uint32_t(data[6]) << 8) - 256;
  output.logical_height = int32_t(uint32_t(data[7]) | uint32_t(data[8]) << 8) - 256;
  const uint32_t preferred = uint32_t(data[9]) | uint32_t(data[10]) << 8;

  const TRect shown = output.Pixels();
  if (int64_t(shown.Width()) * shown.Height() != int64_t(output.width) * output.height)
    std::abort();
  std::vector<bool> taken(size_t(output.width) * size_t(output.height));
  for (int32_t y = 0; y < shown.Height(); ++y)
    for (int32_t x = 0; x < shown.Width(); ++x) {
      const auto from = output.ModePixel(x, y);
      if (from.x < 0 || from.x >= output.width || from.y < 0 || from.y >= output.height)
        std::abort();  // read from outside the copy
      const size_t at = size_t(from.y) * size_t(output.width) + size_t(from.x);
      if (taken[at]) std::abort();  // two shown pixels from one
      taken[at] = true;
    }

  const TScaleRatio r = output.Ratio(preferred);
  if (r.physical < 1 || r.logical < 1 || std::gcd(r.physical, r.logical) != 1) std::abort();
  return 0;
}
