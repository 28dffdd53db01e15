// The known picture the test desktop shows: every value of every channel,
// in a pattern that differs between neighbouring pixels.
#pragma once

#include <cstdint>

struct PicturePixel {
  uint8_t Blue, Green, Red;
};

inline PicturePixel PictureAt(int x, int y) {
  return {uint8_t(x * 7 + y), uint8_t(x + y * 3), uint8_t(x ^ y)};
}
