// Memory that this process and the X server, and nobody else, share for
// moving pixels: the server reads the frame from it and writes the desktop
// copy into it, without the pixels crossing the socket.
//
// In order of preference: an anonymous memory file (memfd) whose descriptor
// is passed to the server over the local socket (MIT-SHM 1.2), so no name or
// id exists that another process could open; else a System V segment with
// mode 0600, marked for removal as soon as this process has it mapped, so it
// goes with the last user even if the connection drops; else nothing, and the
// pixels travel in the requests.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>

class TSharedMemory {
 public:
  enum TKind { NotShared, MemoryFile, SystemV };

  // At least bytes of memory attached to the server, if it will take any.
  TSharedMemory(Display* display, size_t bytes);
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  TKind Kind() const { return kind_; }
  uint8_t* Data() const { return reinterpret_cast<uint8_t*>(info_.shmaddr); }
  size_t Size() const { return size_; }
  // For XShmPutImage and XShmGetImage: an image's data lies in Data().
  XShmSegmentInfo* Info() { return &info_; }

 private:
  bool AttachMemoryFile();
  bool AttachSystemV();
  void Unmap();

  Display* display_;
  size_t size_;
  XShmSegmentInfo info_{};
  TKind kind_ = NotShared;
};
