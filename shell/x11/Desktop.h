// The desktop copy on X11: the root window's pixels under the primary monitor,
// read over the program's one connection.
#pragma once

#include "Backend.h"
#include "Screen.h"

class TX11Desktop : public TDesktopSource {
 public:
  explicit TX11Desktop(const TX11Screen& screen) : screen_(screen) {}
  void CopyRect(Image24& image, const TRect& dest, const TRect& source) override;

 private:
  const TX11Screen& screen_;
};
