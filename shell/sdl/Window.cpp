#include "Window.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <bit>
#include <stdexcept>

#include "Icon.h"
#include "PixelRows.h"

namespace {

[[noreturn]] void Fail() { throw std::runtime_error(SDL_GetError()); }

// Asks the window manager to give the window the whole monitor it is on,
// above panels; without a window manager it changes nothing.
void RequestFullScreen(Display* display, ::Window window) {
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&fullscreen), 1);
}

// The icon task bars and window switchers show for the window.
void SetIcon(SDL_Window* window) {
  constexpr int size = 64;
  std::vector<uint32_t> pixels = RenderIcon(size);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;  // the window works without one
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

TSdlWindow::TSdlWindow(TForm& form, const std::string& title, const TRect& screen) : form_(form) {
  const bool covers = form.Left == 0 && form.Top == 0 && form.ClientWidth == screen.Width() &&
                      form.ClientHeight == screen.Height();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (form.BorderStyle == bsNone) flags |= SDL_WINDOW_BORDERLESS;
  window_.reset(SDL_CreateWindow(title.c_str(), screen.Left + form.Left, screen.Top + form.Top,
                                 form.ClientWidth, form.ClientHeight, flags));
  if (!window_) Fail();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_.get(), &info) || info.subsystem != SDL_SYSWM_X11) Fail();
  display_ = info.info.x11.display;
  xwindow_ = info.info.x11.window;
  gc_ = XCreateGC(display_, xwindow_, 0, nullptr);
  // One motion report at a time: the server sends the next only after the
  // program has asked where the pointer is (Pointer), so a flood of moves
  // never piles up in the connection.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, xwindow_, &attributes))
    XSelectInput(display_, xwindow_, attributes.your_event_mask | PointerMotionHintMask);
  // SDL also asks for the input extension's own report of every move, on
  // the window and on the whole screen (for touch and a relative mouse mode,
  // which this program does not use); those would bring the flood back. The
  // core reports above carry all the program needs.
  unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
  XIEventMask mask{XIAllMasterDevices, sizeof none, none};
  XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
  XIEventMask all_devices{XIAllDevices, sizeof none, none};
  XISelectEvents(display_, xwindow_, &mask, 1);
  XISelectEvents(display_, xwindow_, &all_devices, 1);
  if (covers) RequestFullScreen(display_, xwindow_);
  SetIcon(window_.get());
  cursor_.reset(SDL_CreateSystemCursor(form.Cursor == crCross ? SDL_SYSTEM_CURSOR_CROSSHAIR
                                                              : SDL_SYSTEM_CURSOR_ARROW));
  if (cursor_) SDL_SetCursor(cursor_.get());  // hidden still, if the pointer is
  SDL_ShowWindow(window_.get());
  Paint(true);
}

bool TSdlWindow::Pointer(int32_t& x, int32_t& y) const {
  ::Window root, child;
  int root_x, root_y, win_x, win_y;
  unsigned mask;
  if (!XQueryPointer(display_, xwindow_, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask))
    return false;
  x = win_x, y = win_y;
  return true;
}

TSdlWindow::~TSdlWindow() {
  if (gc_) XFreeGC(display_, gc_);
}

void TSdlWindow::Paint(bool everything) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) Fail();
  if (surface != surface_ || everything) Forget();  // send it all
  surface_ = surface;
  puts_.clear();
  StartPaint({0, 0, surface->w, surface->h}, form_.DoubleBuffered);
  form_.DoPaint(*this);
  FinishPaint();
  if (puts_.empty()) {
    XFlush(display_);
  } else if (SDL_UpdateWindowSurfaceRects(window_.get(), puts_.data(), int(puts_.size())) < 0) {
    Fail();
  }
}

void TSdlWindow::Fill(const TRect& r, TColor colour) {
  XSetForeground(
      display_, gc_,
      SDL_MapRGB(surface_->format, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)));
  XFillRectangle(display_, xwindow_, gc_, r.Left, r.Top, unsigned(r.Width()), unsigned(r.Height()));
}

void TSdlWindow::Put(const Image24& image, const TRect& r, int32_t x, int32_t y) {
  const uint8_t* from = image.ScanLine(r.Top) + size_t(r.Left) * Image24::BytesPerPixel;
  const SDL_PixelFormat* format = surface_->format;
  auto* to = static_cast<uint8_t*>(surface_->pixels) + size_t(r.Top + y) * size_t(surface_->pitch) +
             size_t(r.Left + x) * format->BytesPerPixel;
  const bool plain32 = std::endian::native == std::endian::little && format->BytesPerPixel == 4 &&
                       format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 &&
                       format->Bmask == 0xFF;
  if (plain32) {
    for (int32_t row = 0; row < r.Height(); ++row)
      BgrTo32(from + size_t(row) * image.Stride(),
              reinterpret_cast<uint32_t*>(to + size_t(row) * surface_->pitch), r.Width(),
              format->Amask);
  } else if (SDL_ConvertPixels(r.Width(), r.Height(), SDL_PIXELFORMAT_BGR24, from,
                               int(image.Stride()), format->format, to, surface_->pitch) < 0) {
    Fail();  // Image24's bytes are blue, green, red: SDL calls that BGR24
  }
  puts_.push_back({r.Left + x, r.Top + y, r.Width(), r.Height()});
}
