// The desktop copy on X11: a connection of its own to the display, held for
// the length of the copy, reading the root window under the primary monitor.
#include "Desktop.h"

#include <X11/Xlib.h>

#include <stdexcept>

#include "X11Screen.h"

struct TDesktopCanvas::Context {
  Display* display = nullptr;
  TRect monitor;
  ~Context() {
    if (display) XCloseDisplay(display);
  }
};

TDesktopCanvas::TDesktopCanvas() : context_(std::make_unique<Context>()) {
  context_->display = XOpenDisplay(nullptr);
  if (!context_->display) throw std::runtime_error("Canvas does not allow drawing");
  context_->monitor = PrimaryMonitor(context_->display);
}

TDesktopCanvas::~TDesktopCanvas() = default;

void TDesktopCanvas::CopyRect(Image24& image, const TRect& dest, const TRect& source) {
  // Only one-to-one copies: the desktop is never scaled.
  const TRect from{source.Left + context_->monitor.Left, source.Top + context_->monitor.Top,
                   source.Right + context_->monitor.Left, source.Bottom + context_->monitor.Top};
  if (dest.Width() != source.Width() || dest.Height() != source.Height())
    throw std::runtime_error("The screen cannot be copied at another size");
  ReadRoot(context_->display, from, image, dest.Left, dest.Top);
}
