#include "DistanceTable.h"

#include <cmath>

void TDistanceTable::Build() {
  std::vector<std::vector<int32_t>> rows(DistanceTableSize,
                                         std::vector<int32_t>(DistanceTableSize));
  for (int32_t a = 0; a < DistanceTableSize; ++a)
    for (int32_t b = 0; b < DistanceTableSize; ++b)
      rows[size_t(a)][size_t(b)] = int32_t(std::nearbyint(std::sqrt(double(a * a + b * b))));

  // A pixel is lit where its distance is below SpotRadius. Unlit pixels inside
  // the reach get the darkening 255, which takes every channel to 0: black,
  // exactly as if they had been left alone.
  std::vector<int32_t> reach(DistanceTableSize, -1);
  std::vector<uint8_t> darkening(size_t(DistanceTableSize) * DarkeningRowBytes);
  for (int32_t b = 0; b < DistanceTableSize; ++b) {
    uint8_t* row = darkening.data() + size_t(b) * DarkeningRowBytes;
    for (int32_t dx = -SpotRadius; dx <= SpotRadius; ++dx) {
      const int32_t d = rows[size_t(std::abs(dx))][size_t(b)];
      const bool lit = d < SpotRadius;
      if (lit && std::abs(dx) > reach[size_t(b)]) reach[size_t(b)] = std::abs(dx);
      row[dx + SpotRadius] = lit ? uint8_t(Darkening(d)) : uint8_t(255);
    }
  }

  rows_ = std::move(rows);
  reach_ = std::move(reach);
  darkening_ = std::move(darkening);
}

void TDistanceTable::Release() { *this = TDistanceTable{}; }
