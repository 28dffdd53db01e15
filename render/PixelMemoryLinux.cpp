#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "PixelMemory.h"

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

uint8_t* AllocatePixelMemory(size_t bytes, bool populate) {
  if (bytes < kHugePage) return static_cast<uint8_t*>(std::calloc(bytes, 1));
  const size_t length = RoundUp(bytes, kPage);
  if (length > SIZE_MAX - kHugePage) return nullptr;
  void* mapped =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  // Keep a huge-page-aligned block and give the rest back.
  auto* base = static_cast<uint8_t*>(mapped);
  auto* start = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(base), kHugePage));
  if (start > base) munmap(base, size_t(start - base));
  if (base + length + kHugePage > start + length)
    munmap(start + length, size_t(base + length + kHugePage - (start + length)));
  madvise(start, length, MADV_HUGEPAGE);
  if (populate && !PopulatePixelMemory(start, bytes)) {
    munmap(start, length);
    return nullptr;
  }
  return start;
}

bool PopulatePixelMemory(uint8_t* memory, size_t bytes) {
  if (!memory || bytes < kHugePage) return true;  // had from the heap: nothing to fault in
#ifdef MADV_POPULATE_WRITE
  // Memory the system cannot really provide fails here, not at some later
  // write. Kernels before 5.14 do not know the request; they fault lazily.
  if (madvise(memory, RoundUp(bytes, kPage), MADV_POPULATE_WRITE) != 0 && errno == ENOMEM)
    return false;
#endif
  return true;
}

void FreePixelMemory(uint8_t* memory, size_t bytes) {
  if (!memory) return;
  if (bytes < kHugePage)
    std::free(memory);
  else
    munmap(memory, RoundUp(bytes, kPage));
}
