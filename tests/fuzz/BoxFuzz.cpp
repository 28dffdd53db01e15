// libFuzzer target: the Wayland error box's layout for any output, from 1 x 1
// pixels up, any scale, any text and any font. Input: the output's width and
// height (16 bits each, modulo 4096), the scale (1 to 4), the line height (1
// to 64), 64 bytes of character widths, then the text as UTF-8. Every part
// lies within the box's buffer, the buffer is whole logical units, and each
// line shown has its place.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Rules.h"
#include "wayland/ErrorBox.h"

namespace {

bool Within(const TRect& r, int32_t width, int32_t height) {
  return r.IsEmpty() || (r.Left >= 0 && r.Top >= 0 && r.Right <= width && r.Bottom <= height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 70 || size > 70 + 1024) return 0;
  const TRect output{0, 0, 1 + (data[0] | data[1] << 8) % 4096,
                     1 + (data[2] | data[3] << 8) % 4096};
  const int32_t scale = 1 + data[4] % 4, line_height = 1 + data[5] % 64;
  const uint8_t* widths = data + 6;
  const std::u32string text = DecodeUtf8(reinterpret_cast<const char*>(data + 70), size - 70);
  const auto width_of = [&](const std::u32string& s) {
    int total = 0;
    for (char32_t c : s) total += (widths[c % 64] % 32) * scale;
    return total;
  };
  const TErrorBoxLayout box = LayOutErrorBox(output, scale, text, width_of, line_height);
  if (box.Width < 1 || box.Height < 1 || box.Width % scale || box.Height % scale) std::abort();
  if (box.Width > std::max(output.Width(), scale) || box.Height > std::max(output.Height(), scale))
    std::abort();  // larger than the output
  if (!Within(box.Icon, box.Width, box.Height) || !Within(box.Button, box.Width, box.Height))
    std::abort();
  if (box.Lines.size() != box.LineRects.size()) std::abort();
  for (const TRect& line : box.LineRects)
    if (!Within(line, box.Width, box.Height)) std::abort();
  return 0;
}
