// What a key press types on X11. Keys go through the X input method first, as
// in every X11 program: it takes dead keys and compose sequences and hands
// back what they make; the layout's text comes from Xutf8LookupString.
#pragma once

#include <X11/Xlib.h>

#include "Rules.h"

class TX11Keys {
 public:
  // An input context on window, if the input method opens; plain lookups
  // otherwise.
  TX11Keys(Display* display, Window window);
  ~TX11Keys();
  TX11Keys(const TX11Keys&) = delete;
  TX11Keys& operator=(const TX11Keys&) = delete;

  // Events the input method needs to see on the window.
  long EventMask() const;
  // The facts of a press the input method did not take (XFilterEvent said
  // no).
  TKeyFacts Press(XKeyEvent& press);
  // The keyboard's modifiers were remapped.
  void Remapped();

 private:
  Display* display_;
  XIM method_ = nullptr;
  XIC context_ = nullptr;
  unsigned alt_mask_ = 0;
};
