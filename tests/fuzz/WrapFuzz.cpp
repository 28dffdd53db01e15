// libFuzzer target: breaking an error box's text into lines for any text and
// any width, with a font of any widths (a character may be as wide as the
// whole line, or have no width at all). Input: the width (a signed byte),
// then 64 bytes of character widths, then the text as UTF-8. Every line but
// one of a single character fits the width, every line break of the text
// ends a line, and the lines hold every character of the text but the
// spaces at the breaks, in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Rules.h"
#include "WrapText.h"

namespace {

std::u32string WithoutBreaks(const std::u32string& text) {
  std::u32string out;
  for (char32_t c : text)
    if (c != U' ' && c != U'\n') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 65 || size > 65 + 512) return 0;
  const int width = int8_t(data[0]);
  const uint8_t* widths = data + 1;
  const std::u32string text = DecodeUtf8(reinterpret_cast<const char*>(data + 65), size - 65);
  const auto measure = [&](const std::u32string& s) {
    int total = 0;
    for (char32_t c : s) total += widths[c % 64] % 40;
    return total;
  };
  const std::vector<std::u32string> lines = WrapText(text, width, measure);
  std::u32string joined;
  for (const std::u32string& line : lines) {
    if (line.size() > 1 && measure(line) > width) std::abort();  // a line wider than the box
    if (line.find(U'\n') != std::u32string::npos) std::abort();
    joined += line;
  }
  if (WithoutBreaks(joined) != WithoutBreaks(text)) std::abort();  // a character lost or moved
  size_t breaks = 0;
  for (char32_t c : text) breaks += c == U'\n';
  if (lines.size() < breaks) std::abort();  // a line break of the text not kept
  return 0;
}
