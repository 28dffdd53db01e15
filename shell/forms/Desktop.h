// TDesktopCanvas: the whole desktop as a source of pixels, held for the length
// of one copy. Defined by each platform backend.
#pragma once

#include <memory>

#include "Image24.h"

class TDesktopCanvas {
 public:
  // Obtains the desktop's drawing context, origin at the primary screen's
  // top-left corner. Throws "Canvas does not allow drawing" if there is none.
  TDesktopCanvas();
  // Gives the context back.
  ~TDesktopCanvas();
  TDesktopCanvas(const TDesktopCanvas&) = delete;
  TDesktopCanvas& operator=(const TDesktopCanvas&) = delete;

  // Copies source of the screen into dest of image, one to one, as blue,
  // green, red bytes whatever the screen's colour format. Throws if the
  // screen cannot be read.
  void CopyRect(Image24& image, const TRect& dest, const TRect& source);

  struct Context;

 private:
  std::unique_ptr<Context> context_;
};
