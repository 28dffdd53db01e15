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
// each pixel as one byte, which a composed row subtracts from each colour
// byte of the pixel (a compact table: 501 bytes a row, 126 KB in all, so it
// stays in the cache while the copy streams past).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The spot: pixels closer to the pointer than SpotRadius (rounded) are lit,
// darkened by up to MaxDarkening at the rim.
constexpr int32_t SpotRadius = 250;
constexpr int32_t DistanceTableSize = SpotRadius + 1;
constexpr int32_t MaxDarkening = 255;

class TDistanceTable {
 public:
  // Bytes of one darkening row: one for each of 2 * SpotRadius + 1 pixels,
  // the pixel at horizontal offset dx (-SpotRadius..SpotRadius) at byte
  // dx + SpotRadius.
  static constexpr int32_t DarkeningRowBytes = 2 * SpotRadius + 1;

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
