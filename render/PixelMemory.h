// Zeroed memory for an image's pixels. Each platform provides its own
// (PixelMemory*.cpp, picked by the build): on Linux a screen-sized block is
// mapped in huge pages, and faulted in at once when it will all be written
// (populated), which costs a fraction of touching fresh memory page by page.
#pragma once

#include <cstddef>
#include <cstdint>

// bytes of zeroed, writable memory, or null if the system cannot provide it
// (with populate: all of it, now).
uint8_t* AllocatePixelMemory(size_t bytes, bool populate);
// Populates the bytes of memory from AllocatePixelMemory now; false if the
// system cannot provide them.
bool PopulatePixelMemory(uint8_t* memory, size_t bytes);
void FreePixelMemory(uint8_t* memory, size_t bytes);
