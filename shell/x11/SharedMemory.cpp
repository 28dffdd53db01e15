#include "x11/SharedMemory.h"

#include <X11/Xlib-xcb.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <cstdlib>

#include "x11/ErrorTrap.h"

namespace {

// Descriptors can be passed only over a local socket; trying over TCP would
// close the connection.
bool LocalConnection(Display* display) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) ==
             0 &&
         address.ss_family == AF_UNIX;
}

}  // namespace

TSharedMemory::TSharedMemory(Display* display, size_t bytes)
    : display_(display), size_((bytes + 4095) / 4096 * 4096) {
  info_.shmid = -1;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) return;
  if ((major > 1 || minor >= 2) && LocalConnection(display) && AttachMemoryFile()) {
    kind_ = MemoryFile;
  } else if (AttachSystemV()) {
    kind_ = SystemV;
  }
}

TSharedMemory::~TSharedMemory() {
  if (kind_ != NotShared) {
    XShmDetach(display_, &info_);
    XSync(display_, False);
  }
  Unmap();
}

void TSharedMemory::Unmap() {
  if (!info_.shmaddr) return;
  if (kind_ == SystemV || info_.shmid >= 0)
    shmdt(info_.shmaddr);
  else
    munmap(info_.shmaddr, size_);
  info_.shmaddr = nullptr;
}

bool TSharedMemory::AttachMemoryFile() {
  const int fd = memfd_create("tivona-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  // Its size is fixed before the server sees it: neither side can shrink it
  // under the other's feet.
  if (ftruncate(fd, off_t(size_)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(fd);
    return false;
  }
  void* address = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    close(fd);
    return false;
  }
  madvise(address, size_, MADV_DONTDUMP);
  info_.shmaddr = static_cast<char*>(address);
  info_.readOnly = False;
  xcb_connection_t* connection = XGetXCBConnection(display_);
  info_.shmseg = xcb_generate_id(connection);
  // The request takes the descriptor and closes it once sent.
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, info_.shmseg, fd, 0));
  if (error) {
    std::free(error);
    Unmap();
    return false;
  }
  return true;
}

bool TSharedMemory::AttachSystemV() {
  info_.shmid = shmget(IPC_PRIVATE, size_, IPC_CREAT | 0600);
  if (info_.shmid < 0) return false;
  void* address = shmat(info_.shmid, nullptr, 0);
  // Marked for removal at once: it lives while this process or the server
  // has it attached, and no longer.
  shmctl(info_.shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return false;
  madvise(address, size_, MADV_DONTDUMP);
  info_.shmaddr = static_cast<char*>(address);
  info_.readOnly = False;
  TErrorTrap trap(display_);
  if (XShmAttach(display_, &info_) && trap.Sync()) return true;
  shmdt(info_.shmaddr);
  info_.shmaddr = nullptr;
  return false;
}
