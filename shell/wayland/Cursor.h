// The arrow the program shows where it shows the pointer at all (over the
// error box, and over its window while a box is up): the desktop's cursor
// theme through libwayland-cursor, which falls back to its own arrow.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>

#include "wayland/Connection.h"

class TArrowCursor {
 public:
  TArrowCursor(TWaylandConnection& connection, int scale);
  ~TArrowCursor();
  TArrowCursor(const TArrowCursor&) = delete;
  TArrowCursor& operator=(const TArrowCursor&) = delete;

  // Shows the arrow for pointer, entered with serial.
  void Show(wl_pointer* pointer, uint32_t serial);

 private:
  wl_cursor_theme* theme_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_cursor_image* image_ = nullptr;
  int scale_;
};
