// libFuzzer target: the X11 screen's pixel formats as a server may describe
// them (any masks, depths, byte and bit orders, colormaps), and rows of
// pixels in both directions. Input: a header that says what the format is,
// then its colours, then the bytes of a row. For every format: reading a row
// and drawing one stays within its bytes. Where the format can hold what it
// drew (masks of their own bits within the pixel): drawing what was read back
// draws the same pixels again, exactly the same colours on 8-bit channels, and
// a DirectColor channel draws the nearest held entry, as a plain search of
// its entries finds it.
// Colour-mapped drawing takes the nearest held colour, as a plain search of
// every held colour finds it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "x11/PixelFormat.h"

namespace {

// Contiguous, disjoint and within the pixel: a format that keeps each
// channel in bits of its own.
bool SeparateChannels(const TPixelFormat& f) {
  const uint64_t within = (uint64_t(1) << f.BitsPerPixel) - 1;
  uint32_t seen = 0;
  for (uint32_t mask : {f.RedMask, f.GreenMask, f.BlueMask}) {
    if (!mask || (mask & ~within) || (seen & mask)) return false;
    const uint32_t low = mask & -mask;
    if (((mask + low) & mask) != 0) return false;  // not one run of bits
    seen |= mask;
  }
  return true;
}

int Bits(uint32_t mask) { return __builtin_popcount(mask); }

// The nearest held colour's pixel by a plain search: least sum of squared
// differences, then the lowest colour (red, green, blue), then the first held.
uint32_t PlainNearest(const std::vector<THeldColour>& held, const uint8_t* bgr) {
  const auto rgb = [](const THeldColour& c) {
    return uint32_t(c.Bgr[2]) << 16 | uint32_t(c.Bgr[1]) << 8 | c.Bgr[0];
  };
  const THeldColour* best = nullptr;
  int best_distance = 0;
  for (const THeldColour& c : held) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d += (c.Bgr[size_t(i)] - bgr[i]) * (c.Bgr[size_t(i)] - bgr[i]);
    if (!best || d < best_distance || (d == best_distance && rgb(c) < rgb(*best)))
      best = &c, best_distance = d;
  }
  return best ? best->Pixel : 0;
}

// A DirectColor channel's held entry of the nearest colour by a plain
// search: least difference, then the lower colour, then the first held; 0 if
// none is held.
uint32_t PlainNearestEntry(const TChannelEntries& e, uint8_t value) {
  uint32_t best = 0;
  int best_distance = 256, best_colour = 256;
  for (uint32_t i = 0; i < e.Colour.size() && i < e.Held.size(); ++i) {
    const int colour = e.Colour[i], distance = std::abs(colour - value);
    if (e.Held[i] &&
        (distance < best_distance || (distance == best_distance && colour < best_colour)))
      best = i, best_distance = distance, best_colour = colour;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in{data, size};
  const uint8_t kind = in.Byte();
  TPixelFormat f;
  static constexpr int depths[] = {1, 4, 8, 16, 24, 32};
  f.BitsPerPixel = depths[kind % 6];
  f.MsbFirst = kind & 8, f.BitMsbFirst = kind & 16;
  f.ColourMapped = kind & 32;
  if (f.ColourMapped) {
    f.Palette.resize(in.Byte());
    for (auto& c : f.Palette) c = {in.Byte(), in.Byte(), in.Byte()};
    // Up to 16 held colours: the search's building costs 4096 cells times
    // the colours, and more colours take no other path.
    f.Held.resize(in.Byte() % 17);
    for (auto& c : f.Held) c = {{in.Byte(), in.Byte(), in.Byte()}, in.Byte()};
  } else {
    f.RedMask = in.Word(), f.GreenMask = in.Word(), f.BlueMask = in.Word();
    if (kind & 64) {  // DirectColor: entries for every value of the channel's bits, or not
      const auto entries = [&](uint32_t mask) {
        TChannelEntries e;
        const int bits = std::min(Bits(mask), 8);
        e.Colour.resize(size_t(1) << bits), e.Held.resize(e.Colour.size() - (in.Byte() & 1));
        for (size_t i = 0; i < e.Colour.size(); ++i) e.Colour[i] = in.Byte();
        for (size_t i = 0; i < e.Held.size(); ++i) e.Held[i] = in.Byte() & 1;
        return e;
      };
      f.RedEntries = entries(f.RedMask), f.GreenEntries = entries(f.GreenMask);
      f.BlueEntries = entries(f.BlueMask);
    }
  }
  const TPixelCodec codec(f);
  const int n = 1 + in.Byte() % 64;
  const size_t row_bytes = (size_t(n) * size_t(f.BitsPerPixel) + 7) / 8;

  // Whatever the screen holds reads as n colours.
  std::vector<uint8_t> screen(row_bytes), bgr(size_t(n) * 3);
  for (uint8_t& b : screen) b = in.Byte();
  codec.ReadRow(screen.data(), bgr.data(), n);
  if (f.BitsPerPixel < 8) return 0;  // drawn only where a pixel has its own bytes

  std::vector<uint8_t> colours(size_t(n) * 3);
  for (uint8_t& b : colours) b = in.Byte();
  std::vector<uint8_t> drawn(row_bytes), again(row_bytes);
  codec.WriteRow(colours.data(), drawn.data(), n);
  if (f.ColourMapped) {
    for (int x = 0; x < n; ++x)
      if (PixelAt(f, drawn.data(), x) !=
          (PlainNearest(f.Held, &colours[size_t(x) * 3]) & ((uint64_t(1) << f.BitsPerPixel) - 1)))
        std::abort();  // not the nearest held colour
    return 0;
  }
  if (!SeparateChannels(f)) return 0;
  // DirectColor: each channel with an entry for every value of its bits
  // draws the held entry nearest to the colour's.
  struct TMapped {
    uint32_t mask;
    const TChannelEntries& entries;
    int at;  // in blue, green, red
  };
  for (const TMapped& m :
       {TMapped{f.BlueMask, f.BlueEntries, 0}, TMapped{f.GreenMask, f.GreenEntries, 1},
        TMapped{f.RedMask, f.RedEntries, 2}}) {
    if (Bits(m.mask) > 8 || m.entries.Colour.size() != size_t(1) << Bits(m.mask)) continue;
    for (int x = 0; x < n; ++x)
      if ((PixelAt(f, drawn.data(), x) & m.mask) >> __builtin_ctz(m.mask) !=
          PlainNearestEntry(m.entries, colours[size_t(3 * x + m.at)]))
        std::abort();  // not the nearest held entry
  }
  codec.ReadRow(drawn.data(), bgr.data(), n);
  codec.WriteRow(bgr.data(), again.data(), n);
  if (drawn != again) std::abort();  // what was drawn does not read as itself
  const bool exact = Bits(f.RedMask) == 8 && Bits(f.GreenMask) == 8 && Bits(f.BlueMask) == 8 &&
                     f.RedEntries.Colour.empty();
  if (exact && bgr != colours) std::abort();  // 8-bit channels lost a colour
  return 0;
}
