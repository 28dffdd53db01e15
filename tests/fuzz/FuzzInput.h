// The fuzz targets' input, read as the values a target builds its case from.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the input from the front; zeros once it runs out.
struct TInput {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() { return size ? (--size, *data++) : 0; }
  uint32_t Word() {
    return uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 |
           uint32_t(Byte()) << 24;
  }
};
