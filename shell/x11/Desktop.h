// The desktop copy on X11: the root window's pixels under the primary monitor,
// read over the program's one connection.
#pragma once

#include "Backend.h"
#include "x11/Screen.h"

class TX11Desktop : public TDesktopSource {
 public:
  // compositor_answers tells whether a Wayland compositor answers, asked only
  // when the screen cannot be read or reads all black.
  TX11Desktop(const TX11Screen& screen, bool (*compositor_answers)())
      : screen_(screen), compositor_answers_(compositor_answers) {}
  void CopyRect(Image24& image, const TRect& dest, const TRect& source) override;

 private:
  const TX11Screen& screen_;
  bool (*compositor_answers_)();
};
