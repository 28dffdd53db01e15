#include "Icon.h"

#include <algorithm>
#include <cmath>

namespace {

// The desktop under the spot, in units of the icon's size (0..1): a blue
// backdrop, a light window with a dark title bar, a green and an orange tile.
void Scene(double u, double v, double rgb[3]) {
  auto in = [&](double l, double t, double r, double b) {
    return u >= l && u < r && v >= t && v < b;
  };
  const double* c;
  static const double backdrop[3] = {40, 110, 200}, window[3] = {235, 235, 228},
                      bar[3] = {230, 80, 60}, green[3] = {70, 190, 90}, orange[3] = {245, 150, 40},
                      text[3] = {120, 120, 130};
  if (in(0.22, 0.24, 0.74, 0.30))
    c = bar;
  else if (in(0.22, 0.30, 0.74, 0.66))
    c = (in(0.28, 0.38, 0.62, 0.42) || in(0.28, 0.48, 0.68, 0.52) || in(0.28, 0.58, 0.52, 0.62))
            ? text
            : window;
  else if (in(0.50, 0.72, 0.66, 0.86))
    c = green;
  else if (in(0.70, 0.56, 0.84, 0.70))
    c = orange;
  else
    c = backdrop;
  std::copy(c, c + 3, rgb);
}

}  // namespace

std::vector<uint32_t> RenderIcon(int size) {
  std::vector<uint32_t> pixels(size_t(size) * size_t(size));
  const int samples = 4;  // per axis, for smooth edges
  const double corner = 0.18, spot = 0.46, cx = 0.48, cy = 0.47;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double rgb[3] = {0, 0, 0}, alpha = 0;
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          const double u = (x + (sx + 0.5) / samples) / size, v = (y + (sy + 0.5) / samples) / size;
          // Rounded square.
          const double dx = std::max({corner - u, u - (1 - corner), 0.0});
          const double dy = std::max({corner - v, v - (1 - corner), 0.0});
          if (dx * dx + dy * dy > corner * corner) continue;
          alpha += 1;
          // The spotlight: the scene darkened evenly with distance, black
          // beyond the rim, over a night-dark ground.
          const double d = std::hypot(u - cx, v - cy) / spot;
          double scene[3];
          Scene(u, v, scene);
          for (int c = 0; c < 3; ++c)
            rgb[c] += d < 1 ? std::max(0.0, scene[c] - 255 * d) + 14 * d : 14;
        }
      const int n = samples * samples;
      if (alpha == 0) continue;
      const auto channel = [&](double sum) {
        return uint32_t(std::lround(std::clamp(sum / alpha, 0.0, 255.0)));
      };
      pixels[size_t(y) * size_t(size) + size_t(x)] = uint32_t(std::lround(255 * alpha / n)) << 24 |
                                                     channel(rgb[0]) << 16 | channel(rgb[1]) << 8 |
                                                     channel(rgb[2]);
    }
  return pixels;
}
