// X errors caught around a few requests that may fail: those requests' errors
// are counted, any other goes to the handler that was there before.
#pragma once

#include <X11/Xlib.h>

class TErrorTrap {
 public:
  explicit TErrorTrap(Display* display);
  ~TErrorTrap();
  TErrorTrap(const TErrorTrap&) = delete;
  TErrorTrap& operator=(const TErrorTrap&) = delete;

  // Waits for the server to answer every request so far; true if none of
  // those sent since the trap was set failed.
  bool Sync();

 private:
  static int Handler(Display* display, XErrorEvent* error);

  Display* display_;
  unsigned long first_request_;
  int caught_ = 0;
  XErrorHandler previous_;
  TErrorTrap* outer_;
};

// The program's handler for errors no trap expects: a request about a window
// that has just gone, say. They change nothing the program relies on, so they
// are dropped rather than ending the program as Xlib's default would.
int IgnoreXError(Display*, XErrorEvent*);
