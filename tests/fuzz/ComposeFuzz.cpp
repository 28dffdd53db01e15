// libFuzzer target: ComposeFrame on any screen from 1 x 1 to 2048 x 2048 and any
// sequence of pointer positions in the signed 16-bit range, every frame held
// to the plain composition. Input: width and height (two little-endian 16-bit
// values, taken modulo 2048), then up to 16 positions of five bytes: a mode
// and X, Y as signed 16-bit. An odd mode takes X and Y as they are; an even
// one folds them into the screen and 300 pixels around it, where clipping
// changes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ComposeFrame.h"
#include "LiteralCompose.h"

namespace {

int16_t Read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t w = 1 + uint16_t(Read16(data)) % 2048, h = 1 + uint16_t(Read16(data + 2)) % 2048;
  // The images are kept while the size stays, as the program keeps them.
  static Image24 snapshot, frame;
  static std::vector<uint8_t> expected;
  if (snapshot.Width() != w || snapshot.Height() != h) {
    MakeScene(snapshot, frame, w, h);
    expected.resize(snapshot.Stride() * size_t(h));
  }
  const TRect screen{0, 0, w, h};
  for (size_t at = 4; at + 5 <= size && at < 4 + 16 * 5; at += 5) {
    int32_t x = Read16(data + at + 1), y = Read16(data + at + 3);
    if (data[at] % 2 == 0) {
      x = (x + 32768) % (w + 600) - 300;
      y = (y + 32768) % (h + 600) - 300;
    }
    ComposeFrame(snapshot, frame, screen, BuiltTable(), x, y);
    LiteralCompose(snapshot, expected.data(), BuiltTable(), x, y);
    for (int32_t row = 0; row < h; ++row)
      if (std::memcmp(frame.ScanLine(row), expected.data() + size_t(row) * snapshot.Stride(),
                      snapshot.Stride()) != 0)
        std::abort();  // a frame that differs from the plain composition
  }
  return 0;
}
