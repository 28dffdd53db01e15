#include "SharedBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

TSharedBuffer::TSharedBuffer(wl_shm* shm, int32_t width, int32_t height, int32_t stride,
                             uint32_t format)
    : size_(size_t(stride) * size_t(height)), width_(width), height_(height), stride_(stride) {
  const int fd = memfd_create("tivona", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  const bool sized = fd >= 0 && ftruncate(fd, off_t(size_)) == 0 &&
                     fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) == 0;
  if (sized) memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (!sized || memory_ == MAP_FAILED) {
    memory_ = nullptr;
    if (fd >= 0) close(fd);
    throw std::runtime_error("Out of system resources");
  }
  madvise(memory_, size_, MADV_DONTDUMP);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size_));
  buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  wl_shm_pool_destroy(pool);  // the buffer keeps what it needs
  close(fd);
}

TSharedBuffer::~TSharedBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (memory_) munmap(memory_, size_);
}
