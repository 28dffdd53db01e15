// TDistanceTable: the rounded distance from the pointer for every pair of
// absolute offsets 0..SpotRadius, built once and only looked up afterwards.
//
// Entry [a][b] (a horizontal, b vertical) is the integer nearest to
// sqrt(a*a + b*b), 0..354, and [a][b] == [b][a]. The table is either empty or
// complete: Build fills a fresh copy and only then makes it visible, so an
// allocation failure leaves it empty.
//
// Build also derives, per vertical offset, the row that the spotlight applies:
// how far either side of the pointer the lit pixels reach, and the darkening of
// each pixel repeated for its three bytes, so a frame row is one saturating
// subtraction over bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "Image24.h"

// The spot: pixels closer to the pointer than SpotRadius (rounded) are lit,
// darkened by up to MaxDarkening at the rim.
constexpr int32_t SpotRadius = 250;
constexpr int32_t DistanceTableSize = SpotRadius + 1;
constexpr int32_t MaxDarkening = 255;

class TDistanceTable {
 public:
  // Bytes of one darkening row: 2 * SpotRadius + 1 pixels of three bytes,
  // the pixel at horizontal offset dx (-SpotRadius..SpotRadius) first at
  // byte 3 * (dx + SpotRadius).
  static constexpr int32_t DarkeningRowBytes = (2 * SpotRadius + 1) * Image24::BytesPerPixel;

  void Build();
  void Release();
  bool IsEmpty() const { return rows_.empty(); }

  // Row a, to be indexed by b: DistanceTable[a][b]. Only on a built table.
  const int32_t* operator[](int32_t a) const { return rows_[size_t(a)].data(); }

  // The largest |dx| lit at vertical offset b, or -1 if none is.
  int32_t LitReach(int32_t b) const { return reach_[size_t(b)]; }
  // The darkening row for vertical offset b.
  const uint8_t* DarkeningRow(int32_t b) const {
    return darkening_.data() + size_t(b) * DarkeningRowBytes;
  }

 private:
  std::vector<std::vector<int32_t>> rows_;
  std::vector<int32_t> reach_;
  std::vector<uint8_t> darkening_;
};

// The darkening of a pixel at rounded distance d < SpotRadius:
// trunc(d / SpotRadius * MaxDarkening), 0..253.
constexpr int32_t Darkening(int32_t d) { return d * MaxDarkening / SpotRadius; }
